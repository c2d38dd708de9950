// Local music: the chosen folder and its scan, the library search, and playing files from disk
// (a row of the scan).
import { invoke, type LibraryTrack } from "../bridge";
import { errorText } from "../i18n";
import type { SliceContext } from "./slice";
import { isWxkPath, trackFromLibrary } from "./track";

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

/** The records (scanned files or catalogue tracks) whose title, artist or album contains the filter (lower-cased, untrimmed). */
export function filterLibrary<T extends { title: string; artist: string; album: string }>(
  tracks: readonly T[],
  filter: string,
): readonly T[] {
  if (filter.trim() === "") return tracks;
  const needle = filter.toLowerCase();
  return tracks.filter((t) => [t.title, t.artist, t.album].some((field) => field.toLowerCase().includes(needle)));
}

export function createLibrarySlice({ set, get }: SliceContext): LibrarySlice {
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
      set({ localFolder: folder, localScan: "loading", localError: null });
      try {
        const localTracks = await invoke("cmd_scan_folder", { folder });
        set({ localTracks, localScan: "idle" });
      } catch (error) {
        set({ localError: errorText(error), localScan: "error" });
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
