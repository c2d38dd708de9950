// The 88 px strip at the bottom of the main window: the current track, transport controls, the
// seek bar and the volume. All state lives in the player store, whose actions reach the back end.
import { HeartIcon, SpeakerHighIcon, SpeakerSlashIcon } from "@phosphor-icons/react";
import type { CSSProperties, MouseEvent } from "react";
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
          <div className="seek__track" role="slider" aria-label="seek" aria-valuenow={Math.round(positionSec)} onClick={onSeek}>
            <div className="seek__fill" style={fractionStyle("--fraction", progress)} />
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
        <div className="volume" role="slider" aria-label="volume" aria-valuenow={Math.round(volume * 100)} onClick={onVolume}>
          <div className="volume__fill" style={fractionStyle("--fraction", volume)} />
        </div>
      </div>
    </footer>
  );
}
