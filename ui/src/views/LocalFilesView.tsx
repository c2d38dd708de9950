// Local Files: choose a folder, list the scan filtered by the library search, play a row with the
// shown list as the queue. Containers go through the container flow instead.
import { FolderOpenIcon, MagnifyingGlassIcon, MusicNoteIcon } from "@phosphor-icons/react";
import { invoke, type LibraryTrack } from "../bridge";
import { errorText, useTranslation } from "../i18n";
import { durationText } from "../lib/format";
import { filterLibrary } from "../store/library";
import { isWxkPath, playerStore, usePlayer } from "../store/player";
import { trackFromLibrary } from "../store/track";

export async function chooseFolder(): Promise<void> {
  const folder = await invoke("cmd_pick_folder").catch(() => null);
  if (folder) await playerStore.getState().scanLocalFolder(folder);
}

export async function playShown(shown: readonly LibraryTrack[], k: number): Promise<void> {
  const store = playerStore.getState();
  const record = shown[k];
  if (!record) return;
  if (isWxkPath(record.path)) {
    await store.openWxkFile(record.path);
    return;
  }
  const queue = shown.map(trackFromLibrary);
  await store.setQueue(queue, k);
  store.setPlaying(true);
  try {
    await invoke("cmd_play_file", { path: record.path });
    const tags = await invoke("cmd_read_metadata", { path: record.path });
    if (tags.artwork_data_url) {
      await playerStore.getState().setTrack({ ...queue[k]!, artworkUrl: tags.artwork_data_url });
      playerStore.getState().setTrackLyrics(tags.lyrics ?? null);
    }
  } catch (error) {
    console.error("local playback failed", errorText(error));
  }
}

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
              onClick={() => void playShown(shown, k)}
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
        <button type="button" className="primary-button" onClick={() => void chooseFolder()}>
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
