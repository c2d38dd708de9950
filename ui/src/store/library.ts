// Local music: the chosen folder and its scan, the library search, and playing files from disk
// (a row of the scan).
import { invoke, type LibraryTrack } from "../bridge";
import { errorText } from "../i18n";
import { asks } from "../lib/asks";
import type { SliceContext } from "./slice";
import { isWxkPath } from "../app/drops";
import { trackFromLibrary } from "./track";

export interface LibrarySlice {
  localFolder: string | null;
  localTracks: LibraryTrack[];
  localScan: "idle" | "loading" | "error";
  localError: string | null;
  /** The title bar's search, which is also the Local Files filter. */
  librarySearch: string;

  setLibrarySearch(text: string): void;
  /** Asks for a folder and scans it; a cancelled dialog changes nothing. */
  chooseFolder(): Promise<void>;
  scanLocalFolder(folder: string): Promise<void>;
  /** Plays row k of the shown list with the list as the queue (its artwork and lyrics come from its tags as it plays). */
  playFromLibrary(shown: readonly LibraryTrack[], k: number): Promise<void>;
}

interface Searchable {
  title: string;
  artist: string;
  album: string;
}

// Each list's title, artist and album lower-cased, made once per list rather than on every
// keystroke (a scan of thousands of files would otherwise make thousands of strings per key).
const foldedLists = new WeakMap<readonly Searchable[], readonly string[]>();

function folded(tracks: readonly Searchable[]): readonly string[] {
  let fields = foldedLists.get(tracks);
  if (!fields) {
    fields = tracks.flatMap((t) => [t.title.toLowerCase(), t.artist.toLowerCase(), t.album.toLowerCase()]);
    foldedLists.set(tracks, fields);
  }
  return fields;
}

/**
 * The records (scanned files or catalogue tracks) whose title, artist or album contains the
 * filter (lower-cased, untrimmed). The list itself when the filter is blank or keeps every record.
 */
export function filterLibrary<T extends Searchable>(tracks: readonly T[], filter: string): readonly T[] {
  if (filter.trim() === "") return tracks;
  const needle = filter.toLowerCase();
  const fields = folded(tracks);
  const hit = (at: number) => fields[at]?.includes(needle) === true;
  const shown = tracks.filter((_, i) => hit(3 * i) || hit(3 * i + 1) || hit(3 * i + 2));
  return shown.length === tracks.length ? tracks : shown;
}

export function createLibrarySlice({ set, get }: SliceContext): LibrarySlice {
  // Only the newest scan may fill the list: a large folder answering after a smaller one chosen
  // since would show its tracks under the other's name.
  const scanAsks = asks();
  return {
    localFolder: null,
    localTracks: [],
    localScan: "idle",
    localError: null,
    librarySearch: "",

    setLibrarySearch: (librarySearch) => set({ librarySearch }),

    async chooseFolder() {
      const folder = await invoke("cmd_pick_folder").catch(() => null);
      if (folder) await get().scanLocalFolder(folder);
    },

    async scanLocalFolder(folder) {
      const newest = scanAsks.next();
      set({ localFolder: folder, localScan: "loading", localError: null });
      try {
        const localTracks = await invoke("cmd_scan_folder", { folder });
        if (newest()) set({ localTracks, localScan: "idle" });
      } catch (error) {
        if (newest()) set({ localError: errorText(error), localScan: "error" });
      }
    },

    async playFromLibrary(shown, k) {
      const record = shown[k];
      if (!record) return;
      if (isWxkPath(record.path)) {
        await get().openWxkFile(record.path);
        return;
      }
      await get().playQueue(shown.map(trackFromLibrary), k);
    },
  };
}
