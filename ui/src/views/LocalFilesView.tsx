// Local Files: choose a folder, list the scan filtered by the library search, play a row with the
// shown list as the queue. Containers go through the container flow instead.
import { FolderOpenIcon, MagnifyingGlassIcon, MusicNoteIcon } from "@phosphor-icons/react";
import { useTranslation } from "../i18n";
import { durationText } from "../lib/format";
import { filterLibrary } from "../store/library";
import { playerStore, usePlayer } from "../store/player";
import "./local-files.css";

export function LocalFilesView() {
  const { t } = useTranslation();
  const folder = usePlayer((s) => s.localFolder);
  const tracks = usePlayer((s) => s.localTracks);
  const scan = usePlayer((s) => s.localScan);
  const error = usePlayer((s) => s.localError);
  const filter = usePlayer((s) => s.librarySearch);
  const currentId = usePlayer((s) => s.track?.id);
  const shown = filterLibrary(tracks, filter);

  let body;
  if (scan === "loading") body = <p className="list-hint">{t("lf.scanning")}</p>;
  else if (folder !== null && shown.length === 0)
    body = <p className="list-hint">{filter.trim() !== "" ? t("lf.noMatches") : t("lf.noAudio")}</p>;
  else if (folder !== null)
    body = (
      <div className="file-list">
        {shown.map((record, k) => {
          const current = record.path === currentId;
          return (
            <button
              key={record.path}
              type="button"
              className={current ? "file-row file-row--current" : "file-row"}
              onClick={() => void playerStore.getState().playFromLibrary(shown, k)}
            >
              <MusicNoteIcon size={16} weight="duotone" className="file-row__icon" />
              <span className="file-row__title">{record.title}</span>
              <span className="file-row__artist">{record.artist}</span>
              <span className="file-row__duration">{durationText(record.duration_seconds)}</span>
            </button>
          );
        })}
      </div>
    );
  else body = <p className="list-hint">{t("lf.emptyHint")}</p>;

  return (
    <section className="view local-files">
      <header className="lf__header">
        <div>
          <div className="view__eyebrow">{t("sidebar.files")}</div>
          <h1 className="view__title lf__folder">{folder ?? t("lf.yourFolder")}</h1>
        </div>
        <button type="button" className="primary-button" onClick={() => void playerStore.getState().chooseFolder()}>
          <FolderOpenIcon size={16} weight="duotone" />
          {t("lf.chooseFolder")}
        </button>
      </header>
      {folder !== null && tracks.length > 0 && (
        <label className="filter">
          <MagnifyingGlassIcon size={14} weight="duotone" className="filter__icon" />
          <input
            className="filter__input"
            type="text"
            value={filter}
            placeholder={t("lf.filterPh")}
            spellCheck={false}
            onChange={(e) => playerStore.getState().setLibrarySearch(e.target.value)}
          />
          <span className="filter__count">{shown.length}</span>
        </label>
      )}
      {error !== null && <div className="error-box">{error}</div>}
      {body}
    </section>
  );
}
