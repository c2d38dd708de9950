// Local music: the chosen folder, its scan and the library search.
import { invoke, type LibraryTrack } from "../bridge";
import { errorText } from "../i18n";
import type { SliceContext } from "./slice";

export interface LibrarySlice {
  localFolder: string | null;
  localTracks: LibraryTrack[];
  localScan: "idle" | "loading" | "error";
  localError: string | null;
  /** The title bar's search, which is also the Local Files filter. */
  librarySearch: string;

  setLibrarySearch(text: string): void;
  scanLocalFolder(folder: string): Promise<void>;
}

/** The records whose title, artist or album contains the filter (lower-cased, untrimmed). */
export function filterLibrary(tracks: readonly LibraryTrack[], filter: string): readonly LibraryTrack[] {
  if (filter.trim() === "") return tracks;
  const needle = filter.toLowerCase();
  return tracks.filter((t) => [t.title, t.artist, t.album].some((field) => field.toLowerCase().includes(needle)));
}

export function createLibrarySlice({ set }: SliceContext): LibrarySlice {
  return {
    localFolder: null,
    localTracks: [],
    localScan: "idle",
    localError: null,
    librarySearch: "",

    setLibrarySearch: (librarySearch) => set({ librarySearch }),

    async scanLocalFolder(folder) {
      set({ localFolder: folder, localScan: "loading", localError: null });
      try {
        const localTracks = await invoke("cmd_scan_folder", { folder });
        set({ localTracks, localScan: "idle" });
      } catch (error) {
        set({ localError: errorText(error), localScan: "error" });
      }
    },
  };
}
