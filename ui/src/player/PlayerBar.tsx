// The 88 px strip at the bottom of the main window: the current track, transport controls, the
// seek bar and the volume. All state lives in the page's store (appStore), whose actions reach
// the back end.
import { HeartIcon, SpeakerHighIcon, SpeakerSlashIcon } from "@phosphor-icons/react";
import type { MouseEvent } from "react";
import { steppedVolume } from "../app/shortcuts";
import { useTranslation } from "../i18n";
import { formatClock } from "../lib/format";
import { appStore, useAppStore } from "../store/appStore";
import { Artwork } from "./Artwork";
import { BarSlider } from "./BarSlider";
import { TransportControls } from "./TransportControls";
import { useTransport } from "./useTransport";
import "./player-bar.css";

/** How far one arrow press moves the seek bar. */
export const SEEK_STEP_SECONDS = 5;

/** A line cut off by its ellipsis shows its whole text as a tooltip; a line that fits shows none. */
function titleWhenCut(event: MouseEvent<HTMLElement>) {
  const line = event.currentTarget;
  line.title = line.scrollWidth > line.clientWidth ? (line.textContent ?? "") : "";
}

export function PlayerBar() {
  const { t } = useTranslation();
  const { track, positionSec, liked } = useTransport();
  const volume = useAppStore((s) => s.volume);
  const store = appStore.getState();

  const duration = track?.durationSec ?? 0;

  return (
    <footer className="player-bar">
      <div className="player-bar__track">
        <Artwork className="player-bar__art" url={track?.artworkUrl ?? null} />
        <div className="player-bar__titles">
          <div className="player-bar__title" onMouseEnter={titleWhenCut}>
            {track ? track.title : t("pb.chooseTrack")}
          </div>
          <div className="player-bar__artist" onMouseEnter={titleWhenCut}>
            {track ? track.artist : t("pb.fromLibrary")}
          </div>
        </div>
        <button
          type="button"
          className={liked ? "transport transport--36 transport--active" : "transport transport--36"}
          aria-label={t("np.like")}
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
          <BarSlider
            className="seek__track"
            part="seek"
            label={t("a11y.seek")}
            value={positionSec}
            max={duration}
            step={(v, d) => v + d * SEEK_STEP_SECONDS}
            onChange={store.seekTo}
            valueText={formatClock(positionSec)}
          />
          <span className="seek__time">{formatClock(duration)}</span>
        </div>
      </div>

      <div className="player-bar__volume">
        {volume === 0 ? (
          <SpeakerSlashIcon size={16} weight="duotone" className="player-bar__speaker player-bar__speaker--muted" aria-hidden="true" />
        ) : (
          <SpeakerHighIcon size={16} weight="duotone" className="player-bar__speaker" aria-hidden="true" />
        )}
        <BarSlider
          className="volume"
          part="volume"
          label={t("a11y.volume")}
          value={volume}
          max={1}
          step={steppedVolume}
          onChange={store.setVolume}
          ariaScale={100}
        />
      </div>
    </footer>
  );
}
