// The 88 px strip at the bottom of the main window: the current track, transport controls, the
// seek bar and the volume. All state lives in the player store, whose actions reach the back end.
import { HeartIcon, SpeakerHighIcon, SpeakerSlashIcon } from "@phosphor-icons/react";
import type { CSSProperties, KeyboardEvent, MouseEvent } from "react";
import { steppedVolume } from "../app/shortcuts";
import { useTranslation } from "../i18n";
import { barFraction, formatClock } from "../lib/format";
import { playerStore, usePlayer } from "../store/player";
import { Artwork } from "./Artwork";
import { TransportControls } from "./TransportControls";
import { useTransport } from "./useTransport";
import "./player-bar.css";

/** A fraction for a CSS custom property: the stylesheet turns it into a width. */
export function fractionStyle(name: string, value: number): CSSProperties {
  return { [name]: String(Math.min(1, Math.max(0, value))) } as CSSProperties;
}

/** How far one arrow press moves the seek bar. */
export const SEEK_STEP_SECONDS = 5;

/**
 * The value a bar's key press moves to, or null for a key it does not use: the arrows step by
 * `step`, Home and End go to the ends, and the result stays inside 0..max.
 */
export function barKeyValue(key: string, value: number, max: number, step: (value: number, direction: 1 | -1) => number): number | null {
  let next: number;
  if (key === "ArrowRight" || key === "ArrowUp") next = step(value, 1);
  else if (key === "ArrowLeft" || key === "ArrowDown") next = step(value, -1);
  else if (key === "Home") next = 0;
  else if (key === "End") next = max;
  else return null;
  return Math.min(max, Math.max(0, next));
}

export function PlayerBar() {
  const { t } = useTranslation();
  const { track, positionSec, liked } = useTransport();
  const volume = usePlayer((s) => s.volume);
  const store = playerStore.getState();

  const duration = track?.durationSec ?? 0;
  const progress = duration > 0 ? Math.min(1, positionSec / duration) : 0;

  const onSeek = (event: MouseEvent<HTMLDivElement>) => {
    if (duration <= 0) return;
    const rect = event.currentTarget.getBoundingClientRect();
    store.seekTo(barFraction(event.clientX, rect.left, rect.width) * duration);
  };
  const onVolume = (event: MouseEvent<HTMLDivElement>) => {
    const rect = event.currentTarget.getBoundingClientRect();
    store.setVolume(barFraction(event.clientX, rect.left, rect.width));
  };
  const onSeekKey = (event: KeyboardEvent<HTMLDivElement>) => {
    if (duration <= 0) return;
    const next = barKeyValue(event.key, positionSec, duration, (v, d) => v + d * SEEK_STEP_SECONDS);
    if (next === null) return;
    event.preventDefault();
    store.seekTo(next);
  };
  const onVolumeKey = (event: KeyboardEvent<HTMLDivElement>) => {
    const next = barKeyValue(event.key, volume, 1, steppedVolume);
    if (next === null) return;
    event.preventDefault();
    store.setVolume(next);
  };

  return (
    <footer className="player-bar">
      <div className="player-bar__track">
        <Artwork className="player-bar__art" url={track?.artworkUrl ?? null} />
        <div className="player-bar__titles">
          <div className="player-bar__title">{track ? track.title : t("pb.chooseTrack")}</div>
          <div className="player-bar__artist">{track ? track.artist : t("pb.fromLibrary")}</div>
        </div>
        <button
          type="button"
          className={liked ? "transport transport--36 transport--active" : "transport transport--36"}
          aria-label="like"
          aria-pressed={liked}
          onClick={() => track && store.toggleLike(track)}
        >
          <HeartIcon size={18} weight={liked ? "fill" : "duotone"} />
        </button>
      </div>

      <div className="player-bar__center">
        <TransportControls look="bar" className="player-bar__controls" />
        <div className="seek">
          <span className="seek__time seek__time--elapsed">{formatClock(positionSec)}</span>
          <div
            className="seek__track"
            role="slider"
            tabIndex={0}
            aria-label="seek"
            aria-valuemin={0}
            aria-valuemax={Math.round(duration)}
            aria-valuenow={Math.round(positionSec)}
            aria-valuetext={formatClock(positionSec)}
            onClick={onSeek}
            onKeyDown={onSeekKey}
          >
            <div className="seek__rail">
              <div className="seek__fill" style={fractionStyle("--fraction", progress)} />
            </div>
          </div>
          <span className="seek__time">{formatClock(duration)}</span>
        </div>
      </div>

      <div className="player-bar__volume">
        {volume === 0 ? (
          <SpeakerSlashIcon size={16} weight="duotone" className="player-bar__speaker" aria-label="muted" />
        ) : (
          <SpeakerHighIcon size={16} weight="duotone" className="player-bar__speaker" aria-label="volume" />
        )}
        <div
          className="volume"
          role="slider"
          tabIndex={0}
          aria-label="volume"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={Math.round(volume * 100)}
          onClick={onVolume}
          onKeyDown={onVolumeKey}
        >
          <div className="volume__rail">
            <div className="volume__fill" style={fractionStyle("--fraction", volume)} />
          </div>
        </div>
      </div>
    </footer>
  );
}
