// Local Files: choose a folder, list the scan filtered by the library search, play a row with the
// shown list as the queue. Containers go through the container flow instead. A scan can hold
// thousands of files, so only the rows in view (and a few around them) are mounted.
import { FolderOpenIcon, MusicNoteIcon } from "@phosphor-icons/react";
import { memo, useLayoutEffect, useMemo, useRef, useState, type RefObject } from "react";
import type { LibraryTrack } from "../bridge";
import { useTranslation } from "../i18n";
import { FilterField } from "../lib/FilterField";
import { durationText } from "../lib/format";
import { filterLibrary } from "../store/library";
import { appStore, useAppStore } from "../store/appStore";
import "./local-files.css";

/** A row's height in px: `.file-row`'s height in local-files.css. */
export const ROW_HEIGHT = 44;
/** Rows mounted beyond each edge of the view, so a fast scroll or a Tab never meets a gap. */
const OVERSCAN = 8;

export interface RowRange {
  first: number;
  end: number;
}

/** The rows of a list `count` long that touch the window, when the list's top lies `top` px below the window's. */
export function visibleRows(count: number, top: number, windowHeight: number): RowRange {
  const first = Math.max(0, Math.floor(-top / ROW_HEIGHT) - OVERSCAN);
  const end = Math.min(count, Math.max(0, Math.ceil((windowHeight - top) / ROW_HEIGHT)) + OVERSCAN);
  return { first: Math.min(first, end), end };
}

function scrollingAncestor(element: HTMLElement): HTMLElement | null {
  for (let e = element.parentElement; e; e = e.parentElement) {
    if (/(auto|scroll)/.test(getComputedStyle(e).overflowY)) return e;
  }
  return null;
}

/** Follows the scroll position and size of the list's scrolling ancestor (or the page). */
function useVisibleRows(listRef: RefObject<HTMLElement | null>, count: number): RowRange {
  const [range, setRange] = useState<RowRange>(() => visibleRows(count, 0, window.innerHeight));
  useLayoutEffect(() => {
    const list = listRef.current;
    if (!list) return;
    const scroller = scrollingAncestor(list);
    const update = () => {
      const viewTop = scroller ? scroller.getBoundingClientRect().top : 0;
      const viewHeight = scroller ? scroller.clientHeight : window.innerHeight;
      const next = visibleRows(count, list.getBoundingClientRect().top - viewTop, viewHeight);
      setRange((prev) => (prev.first === next.first && prev.end === next.end ? prev : next));
    };
    update();
    const target: HTMLElement | Window = scroller ?? window;
    target.addEventListener("scroll", update, { passive: true });
    window.addEventListener("resize", update);
    const resized = new ResizeObserver(update);
    if (scroller) resized.observe(scroller);
    return () => {
      target.removeEventListener("scroll", update);
      window.removeEventListener("resize", update);
      resized.disconnect();
    };
  }, [listRef, count]);
  return range;
}

// Memoised: a keystroke that keeps the same records shown (the filter gives back the same list)
// leaves the rows alone.
const FileList = memo(function FileList(props: { shown: readonly LibraryTrack[] }) {
  const { shown } = props;
  const currentId = useAppStore((s) => s.track?.id);
  const listRef = useRef<HTMLDivElement>(null);
  const { first, end } = useVisibleRows(listRef, shown.length);
  return (
    <div
      ref={listRef}
      className="file-list"
      style={{ height: `${shown.length * ROW_HEIGHT}px`, paddingTop: `${first * ROW_HEIGHT}px` }}
    >
      {shown.slice(first, end).map((record, i) => {
        const k = first + i;
        const current = record.path === currentId;
        return (
          <button
            key={record.path}
            type="button"
            className={current ? "file-row file-row--current" : "file-row"}
            onClick={() => void appStore.getState().playFromLibrary(shown, k)}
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
});

export function LocalFilesView() {
  const { t } = useTranslation();
  const folder = useAppStore((s) => s.localFolder);
  const tracks = useAppStore((s) => s.localTracks);
  const scan = useAppStore((s) => s.localScan);
  const error = useAppStore((s) => s.localError);
  const filter = useAppStore((s) => s.librarySearch);
  const shown = useMemo(() => filterLibrary(tracks, filter), [tracks, filter]);

  let body;
  if (scan === "loading") body = <p className="list-hint">{t("lf.scanning")}</p>;
  else if (folder !== null && shown.length === 0)
    body = <p className="list-hint">{filter.trim() !== "" ? t("lf.noMatches") : t("lf.noAudio")}</p>;
  else if (folder !== null) body = <FileList shown={shown} />;
  else body = <p className="list-hint">{t("lf.emptyHint")}</p>;

  return (
    <section className="view local-files">
      <header className="lf__header">
        <div>
          <div className="view__eyebrow">{t("sidebar.files")}</div>
          <h1 className="view__title lf__folder">{folder ?? t("lf.yourFolder")}</h1>
        </div>
        <button type="button" className="primary-button" onClick={() => void appStore.getState().chooseFolder()}>
          <FolderOpenIcon size={16} weight="duotone" />
          {t("lf.chooseFolder")}
        </button>
      </header>
      {folder !== null && tracks.length > 0 && (
        <FilterField
          value={filter}
          placeholder={t("lf.filterPh")}
          onChange={(text) => appStore.getState().setLibrarySearch(text)}
          count={shown.length}
        />
      )}
      {error !== null && <div className="error-box">{error}</div>}
      {body}
    </section>
  );
}
