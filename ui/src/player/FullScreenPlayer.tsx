// The full-screen player: artwork, titles, progress and transport over the artwork's colours.
// Always mounted; shown while the store's fullScreen flag is set, hidden only by its close button.
import { CaretDownIcon, HeartIcon, ListPlusIcon } from "@phosphor-icons/react";
import { AnimatePresence, motion } from "../lib/motion";
import { useTranslation } from "../i18n";
import { LAYER_LEVEL, ModalLayer } from "../lib/ModalLayer";
import { formatClock } from "../lib/format";
import { PaletteBackground } from "../layout/PaletteBackground";
import { appStore, useAppStore } from "../store/appStore";
import { Artwork } from "./Artwork";
import { fractionStyle } from "./BarSlider";
import { TransportControls } from "./TransportControls";
import { useTransport } from "./useTransport";
import "./full-screen.css";

const EASE = [0.32, 0.72, 0, 1] as const;

export function FullScreenPlayer() {
  const { t } = useTranslation();
  const fullScreen = useAppStore((s) => s.fullScreen);
  const { track, positionSec, liked } = useTransport();
  const store = appStore.getState();
  const duration = track?.durationSec ?? 0;
  const progress = track && duration > 0 ? positionSec / duration : 0;

  return (
    <AnimatePresence>
      {fullScreen && (
        // It covers the window, so Tab stays on its controls; only its close button hides it.
        <ModalLayer
          level={LAYER_LEVEL.fullScreen}
          label={t("a11y.fullScreenPlayer")}
          look={{
            backdrop: null,
            card: {
              className: "fullscreen",
              initial: { opacity: 0, scale: 1.04 },
              animate: { opacity: 1, scale: 1 },
              exit: { opacity: 0, scale: 1.04 },
              transition: { duration: 0.45, ease: EASE },
            },
          }}
        >
          <PaletteBackground intensity={0.85} />
          <button type="button" className="fs-close" aria-label={t("common.close")} onClick={() => store.setFullScreen(false)}>
            <CaretDownIcon size={20} weight="bold" />
          </button>
          <div className="fs-grid">
            <motion.div
              className="fs-art"
              initial={{ opacity: 0, y: 30 }}
              animate={{ opacity: 1, y: 0 }}
              transition={{ duration: 0.6, delay: 0.1, ease: EASE }}
            >
              <Artwork
                className="fs-art__image"
                url={track?.artworkUrl ?? null}
                placeholder={<span className="fs-art__none">{t("npf.noTrack")}</span>}
              />
            </motion.div>
            <motion.div
              className="fs-text"
              initial={{ opacity: 0, y: 30 }}
              animate={{ opacity: 1, y: 0 }}
              transition={{ duration: 0.6, delay: 0.2, ease: EASE }}
            >
              <div className="fs-source">{track?.source === "stream" ? t("npf.srcStream") : t("npf.srcLocal")}</div>
              <div>
                <h1 className="fs-title" title={track?.title}>
                  {track ? track.title : t("npf.pickTrack")}
                </h1>
                <div className="fs-artist">{track?.artist || "—"}</div>
                {track?.album ? <div className="fs-album">{track.album}</div> : null}
              </div>
              <div>
                <div className="fs-progress">
                  <div className="fs-progress__fill" style={fractionStyle("--fraction", progress)} />
                </div>
                <div className="fs-times">
                  <span>{formatClock(positionSec)}</span>
                  <span>{formatClock(duration)}</span>
                </div>
              </div>
              <TransportControls look="full" className="fs-controls" />
              <div className="fs-pills">
                <button
                  type="button"
                  className={liked ? "fs-pill fs-pill--active" : "fs-pill"}
                  aria-pressed={liked}
                  onClick={() => track && store.toggleLike(track)}
                >
                  <HeartIcon size={16} weight={liked ? "fill" : "regular"} />
                  {liked ? t("sidebar.liked") : t("np.like")}
                </button>
                <button type="button" className="fs-pill" onClick={() => track && store.setPendingPlaylistTrack(track)}>
                  <ListPlusIcon size={16} weight="regular" />
                  {t("pl.addToPlaylist")}
                </button>
              </div>
            </motion.div>
          </div>
        </ModalLayer>
      )}
    </AnimatePresence>
  );
}
