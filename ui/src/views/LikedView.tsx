// The liked tracks, newest first: play one with the whole list as the queue, or remove it.
import { MusicNoteIcon } from "@phosphor-icons/react";
import { useTranslation } from "../i18n";
import { durationText } from "../lib/format";
import { appStore, useAppStore } from "../store/appStore";
import "./library.css";

export function LikedView() {
  const { t } = useTranslation();
  const liked = useAppStore((s) => s.liked);
  const currentId = useAppStore((s) => s.track?.id);
  const store = appStore.getState();

  return (
    <section className="view saved-list">
      <header className="view__header">
        <div className="view__eyebrow view__eyebrow--pink">{t("sidebar.liked")}</div>
        <h1 className="view__title">{liked.length > 0 ? t("lib.tracksN", { n: liked.length }) : t("sidebar.liked")}</h1>
      </header>
      {liked.length === 0 ? (
        <p className="list-hint">{t("lib.likedEmpty")}</p>
      ) : (
        <div className="saved-rows">
          {liked.map((track, k) => {
            const play = () => void store.playFromList(track, liked, k);
            return (
              <div key={track.id} className={track.id === currentId ? "saved-row liked-row saved-row--current" : "saved-row liked-row"}>
                <button type="button" className="saved-row__icon" aria-label={t("lib.play")} onClick={play}>
                  <MusicNoteIcon size={16} weight="duotone" />
                </button>
                <button type="button" className="saved-row__title" onClick={play}>
                  {track.title}
                </button>
                <span className="saved-row__artist">{track.artist}</span>
                <span className="saved-row__duration">{durationText(track.durationSec)}</span>
                <button
                  type="button"
                  className="saved-row__remove"
                  aria-label={t("lib.removeLiked")}
                  title={t("lib.removeLiked")}
                  onClick={() => store.toggleLike(track)}
                >
                  ×
                </button>
              </div>
            );
          })}
        </div>
      )}
    </section>
  );
}
