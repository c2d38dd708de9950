// The 88 px strip at the bottom of the main window: the current track, transport controls, the
// seek bar and the volume. All state lives in the player store; play and pause reach the back end
// through the root application's transport sync.
import {
  HeartIcon,
  PauseIcon,
  PlayIcon,
  RepeatIcon,
  RepeatOnceIcon,
  ShuffleIcon,
  SkipBackIcon,
  SkipForwardIcon,
  SpeakerHighIcon,
  SpeakerSlashIcon,
} from "@phosphor-icons/react";
import type { CSSProperties, MouseEvent, ReactNode } from "react";
import { invoke } from "../bridge";
import { errorText, useTranslation } from "../i18n";
import { barFraction, formatClock } from "../lib/format";
import { playerStore, usePlayer } from "../store/player";
import { Artwork } from "./Artwork";
import { useTransport } from "./useTransport";

/** A fraction for a CSS custom property: the stylesheet turns it into a width. */
export function fractionStyle(name: string, value: number): CSSProperties {
  return { [name]: String(Math.min(1, Math.max(0, value))) } as CSSProperties;
}

/** Seeks to a time; the back end resumes on a seek, so the store shows playing. */
export function seekTo(seconds: number): void {
  const store = playerStore.getState();
  store.setPosition(seconds);
  store.setPlaying(true);
  invoke("cmd_seek_seconds", { seconds }).catch((error: unknown) => console.error("seek failed", errorText(error)));
}

function TransportButton(props: { size: 32 | 36; active?: boolean; title?: string; label: string; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      className={`transport transport--${props.size}${props.active ? " transport--active" : ""}`}
      title={props.title}
      aria-label={props.label}
      aria-pressed={props.active}
      onClick={props.onClick}
    >
      {props.children}
    </button>
  );
}

export function PlayerBar() {
  const { t } = useTranslation();
  const { track, isPlaying, positionSec, shuffle, repeat, liked } = useTransport();
  const volume = usePlayer((s) => s.volume);
  const store = playerStore.getState();

  const duration = track?.durationSec ?? 0;
  const progress = duration > 0 ? Math.min(1, positionSec / duration) : 0;

  const onSeek = (event: MouseEvent<HTMLDivElement>) => {
    if (duration <= 0) return;
    const rect = event.currentTarget.getBoundingClientRect();
    seekTo(barFraction(event.clientX, rect.left, rect.width) * duration);
  };
  const onVolume = (event: MouseEvent<HTMLDivElement>) => {
    const rect = event.currentTarget.getBoundingClientRect();
    const value = barFraction(event.clientX, rect.left, rect.width);
    store.setVolume(value);
    invoke("cmd_set_volume", { volume: value }).catch((error: unknown) =>
      console.error("volume failed", errorText(error)),
    );
  };

  return (
    <footer className="player-bar">
      <div className="player-bar__track">
        <Artwork className="player-bar__art" url={track?.artworkUrl ?? null} />
        <div className="player-bar__titles">
          <div className="player-bar__title">{track ? track.title : t("pb.chooseTrack")}</div>
          <div className="player-bar__artist">{track ? track.artist : t("pb.fromLibrary")}</div>
        </div>
        <TransportButton size={36} active={liked} label="like" onClick={() => track && store.toggleLike(track)}>
          <HeartIcon size={18} weight={liked ? "fill" : "duotone"} />
        </TransportButton>
      </div>

      <div className="player-bar__center">
        <div className="player-bar__controls">
          <TransportButton size={32} active={shuffle} label="shuffle" onClick={() => store.setShuffle(!shuffle)}>
            <ShuffleIcon size={16} weight="duotone" />
          </TransportButton>
          <TransportButton size={32} label="previous" onClick={() => void store.prev()}>
            <SkipBackIcon size={16} weight="fill" />
          </TransportButton>
          <button
            type="button"
            className="play-button"
            aria-label={isPlaying ? "pause" : "play"}
            onClick={() => store.setPlaying(!isPlaying)}
          >
            {isPlaying ? <PauseIcon size={20} weight="fill" /> : <PlayIcon size={20} weight="fill" className="play-button__play" />}
          </button>
          <TransportButton size={32} label="next" onClick={() => void store.next()}>
            <SkipForwardIcon size={16} weight="fill" />
          </TransportButton>
          <TransportButton
            size={32}
            active={repeat !== "off"}
            label="repeat"
            title={t("pb.repeat", { mode: repeat })}
            onClick={() => store.cycleRepeat()}
          >
            {repeat === "one" ? <RepeatOnceIcon size={16} weight="duotone" /> : <RepeatIcon size={16} weight="duotone" />}
          </TransportButton>
        </div>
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
