// The whole mini page: a draggable card with a placeholder tile, the "no track" line and four
// buttons. It has no connection to the player: play only flips its own icon.
import { ArrowsOutIcon, MusicNoteIcon, PauseIcon, PlayIcon, SkipBackIcon, SkipForwardIcon } from "@phosphor-icons/react";
import { useState } from "react";
import { useTranslation } from "../i18n";

export function MiniPlayerCard() {
  const { t } = useTranslation();
  const [playing, setPlaying] = useState(false);
  return (
    <div className="mini-card titlebar-drag">
      <div className="mini-card__tile">
        <MusicNoteIcon size={24} weight="duotone" />
      </div>
      <div className="mini-card__text">
        <div className="mini-card__title">{t("mini.noTrack")}</div>
        <div className="mini-card__sub">VevoZodid Mini</div>
        <div className="mini-card__progress">
          <div className="mini-card__fill" />
        </div>
      </div>
      <div className="mini-card__buttons titlebar-no-drag">
        <button type="button" className="mini-card__button" aria-label={t("kbd.prev")}>
          <SkipBackIcon size={14} weight="fill" />
        </button>
        <button
          type="button"
          className="mini-card__button mini-card__button--primary"
          aria-label={t(playing ? "a11y.pause" : "a11y.play")}
          onClick={() => setPlaying((p) => !p)}
        >
          {playing ? <PauseIcon size={14} weight="fill" /> : <PlayIcon size={14} weight="fill" />}
        </button>
        <button type="button" className="mini-card__button" aria-label={t("kbd.next")}>
          <SkipForwardIcon size={14} weight="fill" />
        </button>
        <button type="button" className="mini-card__button" aria-label={t("a11y.expand")}>
          <ArrowsOutIcon size={14} weight="bold" />
        </button>
      </div>
    </div>
  );
}
