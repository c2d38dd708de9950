// The listening session: current track, queue, play state, shuffle and repeat, liked tracks and
// playlists (kept in local storage), the last folder scan, the A–B section and the artwork palette.
// The back end plays one source at a time; every sequencing decision is made here and carried out
// by calling the play commands again.
import { useStore } from "zustand";
import { createStore, type StoreApi } from "zustand/vanilla";
import { invoke, type LibraryTrack } from "../bridge";
import { errorText } from "../i18n";
import { nonEmptyText } from "../lib/format";
import { readSetting, writeSetting } from "../lib/storage";
import { DEFAULT_PALETTE, extractPalette, type Palette } from "./palette";
import { containerTrack, isWxkPath, withContainerTags, type Track } from "./track";

export type { Palette } from "./palette";
export { fileStem, isWxkPath, type Track } from "./track";

export interface Playlist {
  id: string;
  name: string;
  tracks: Track[];
}

export type Repeat = "off" | "all" | "one";

export const LIKED_KEY = "vevozodid.liked";
export const PLAYLISTS_KEY = "vevozodid.playlists";

export interface PlayerFields {
  track: Track | null;
  queue: Track[];
  queueIndex: number;
  isPlaying: boolean;
  positionSec: number;
  volume: number;
  palette: Palette;
  fullScreen: boolean;
  miniMode: boolean;
  pendingWxk: string | null;
  trackLyrics: string | null;
  localFolder: string | null;
  localTracks: LibraryTrack[];
  localScan: "idle" | "loading" | "error";
  localError: string | null;
  librarySearch: string;
  liked: Track[];
  shuffle: boolean;
  repeat: Repeat;
  playlists: Playlist[];
  pendingPlaylistTrack: Track | null;
  clipStart: number | null;
  clipEnd: number | null;
  loopClip: boolean;
}

export interface PlayerActions {
  setPendingWxk(path: string | null): void;
  setTrackLyrics(text: string | null): void;
  setLibrarySearch(text: string): void;
  setShuffle(on: boolean): void;
  setPendingPlaylistTrack(track: Track | null): void;
  setClipStart(seconds: number | null): void;
  setClipEnd(seconds: number | null): void;
  setLoopClip(on: boolean): void;
  setPlaying(on: boolean): void;
  setPosition(seconds: number): void;
  /** Seeks the back end; it resumes on a seek, so the store shows playing. */
  seekTo(seconds: number): void;
  setVolume(volume: number): void;
  setFullScreen(on: boolean): void;
  setMiniMode(on: boolean): void;
  clearClip(): void;

  setTrack(track: Track | null): Promise<void>;
  setQueue(tracks: Track[], index?: number): Promise<void>;
  playCurrent(): Promise<void>;
  next(): Promise<void>;
  prev(): Promise<void>;
  handleTrackEnded(): Promise<void>;
  setDuration(seconds: number): void;
  toggleLike(track: Track): void;
  cycleRepeat(): void;
  createPlaylist(name: string): string;
  addToPlaylist(playlistId: string, track: Track): void;
  removeFromPlaylist(playlistId: string, trackId: string): void;
  deletePlaylist(playlistId: string): void;
  scanLocalFolder(folder: string): Promise<void>;

  openWxkFile(path: string): Promise<void>;
  refreshWxkMetadata(path: string, signature?: string | null): Promise<void>;
}

export type PlayerStoreState = PlayerFields & PlayerActions;
export type PlayerStore = StoreApi<PlayerStoreState>;

/** The index after i, or null when the queue ends there. */
export function nextQueueIndex(n: number, i: number, shuffle: boolean, random: () => number = Math.random): number | null {
  if (n <= 0) return null;
  if (shuffle) {
    if (n === 1) return 0;
    for (;;) {
      const j = Math.floor(random() * n);
      if (j !== i) return j;
    }
  }
  return i + 1 < n ? i + 1 : null;
}

/** A stored list, or [] when it is missing, unreadable or not an array. Elements are not checked. */
function readList<T>(key: string): T[] {
  const raw = readSetting(key);
  if (raw === null) return [];
  try {
    const value: unknown = JSON.parse(raw);
    return Array.isArray(value) ? (value as T[]) : [];
  } catch {
    return [];
  }
}

// Artwork read from the file's tags comes back as a data URL; it is not kept in storage (it can
// be megabytes and is read again from the tags when the track plays).
function storableTrack(track: Track): Track {
  return typeof track.artworkUrl === "string" && track.artworkUrl.startsWith("data:")
    ? { ...track, artworkUrl: null }
    : track;
}

function saveLiked(liked: Track[]): void {
  writeSetting(LIKED_KEY, JSON.stringify(liked.map(storableTrack)));
}

function savePlaylists(playlists: Playlist[]): void {
  writeSetting(
    PLAYLISTS_KEY,
    JSON.stringify(playlists.map((p) => ({ id: p.id, name: p.name, tracks: p.tracks.map(storableTrack) }))),
  );
}

function newPlaylistId(): string {
  try {
    return crypto.randomUUID();
  } catch {
    return `pl_${Date.now()}_${Math.floor(Math.random() * 1000000)}`;
  }
}

export interface PlayerStoreOptions {
  /** Uniform [0, 1) source for shuffle; tests pass a scripted one. */
  random?: () => number;
}

export function createPlayerStore(options: PlayerStoreOptions = {}): PlayerStore {
  const random = options.random ?? Math.random;
  let paletteSeq = 0;

  return createStore<PlayerStoreState>()((set, get) => {
    const restart = () => {
      set({ positionSec: 0, isPlaying: get().track !== null || get().isPlaying });
      invoke("cmd_seek_seconds", { seconds: 0 }).catch(() => {});
    };

    const moveTo = async (j: number) => {
      set({ queueIndex: j });
      await get().setTrack(get().queue[j] ?? null);
      await get().playCurrent();
    };

    return {
      track: null,
      queue: [],
      queueIndex: -1,
      isPlaying: false,
      positionSec: 0,
      volume: 0.8,
      palette: DEFAULT_PALETTE,
      fullScreen: false,
      miniMode: false,
      pendingWxk: null,
      trackLyrics: null,
      localFolder: null,
      localTracks: [],
      localScan: "idle",
      localError: null,
      librarySearch: "",
      liked: readList<Track>(LIKED_KEY),
      shuffle: false,
      repeat: "off",
      playlists: readList<Playlist>(PLAYLISTS_KEY),
      pendingPlaylistTrack: null,
      clipStart: null,
      clipEnd: null,
      loopClip: false,

      setPendingWxk: (pendingWxk) => set({ pendingWxk }),
      setTrackLyrics: (trackLyrics) => set({ trackLyrics }),
      setLibrarySearch: (librarySearch) => set({ librarySearch }),
      setShuffle: (shuffle) => set({ shuffle }),
      setPendingPlaylistTrack: (pendingPlaylistTrack) => set({ pendingPlaylistTrack }),
      setClipStart: (clipStart) => set({ clipStart }),
      setClipEnd: (clipEnd) => set({ clipEnd }),
      setLoopClip: (loopClip) => set({ loopClip }),
      setPlaying: (isPlaying) => set({ isPlaying }),
      setPosition: (positionSec) => set({ positionSec }),
      seekTo(seconds) {
        set({ positionSec: seconds, isPlaying: true });
        invoke("cmd_seek_seconds", { seconds }).catch((error: unknown) => console.error("seek failed", errorText(error)));
      },
      setVolume: (volume) => set({ volume }),
      setFullScreen: (fullScreen) => set({ fullScreen }),
      setMiniMode: (miniMode) => set({ miniMode }),
      clearClip: () => set({ clipStart: null, clipEnd: null, loopClip: false }),

      async setTrack(track) {
        const seq = ++paletteSeq;
        set({ track, positionSec: 0, clipStart: null, clipEnd: null, loopClip: false, trackLyrics: null });
        if (track && nonEmptyText(track.artworkUrl)) {
          const palette = await extractPalette(track.artworkUrl);
          // Only the newest track may colour the background.
          if (seq === paletteSeq) set({ palette });
        }
      },

      async setQueue(tracks, index = 0) {
        const k = Math.max(0, Math.min(index, tracks.length - 1));
        set({ queue: tracks, queueIndex: k });
        await get().setTrack(tracks[k] ?? null);
      },

      async playCurrent() {
        const { queue, queueIndex } = get();
        const t = queue[queueIndex];
        if (!t) return;
        try {
          if (t.source === "local" && isWxkPath(t.id)) {
            await get().openWxkFile(t.id);
            return;
          }
          if (t.source === "local") {
            await invoke("cmd_play_file", { path: t.id });
          } else {
            const url = await invoke("cmd_track_stream_url", { trackId: t.id });
            const jwt = await invoke("cmd_current_jwt");
            await invoke("cmd_play_stream", { url, trackId: t.id, authBearer: jwt || null });
          }
          set({ isPlaying: true, positionSec: 0 });
        } catch (error) {
          console.error("playCurrent failed", errorText(error));
        }
      },

      async next() {
        const { queue, queueIndex, shuffle, repeat } = get();
        if (queue.length === 0) return;
        let j = nextQueueIndex(queue.length, queueIndex, shuffle, random);
        if (j === null) {
          if (repeat !== "all") return;
          j = 0;
        }
        if (j === queueIndex) return;
        await moveTo(j);
      },

      async prev() {
        const { queue, queueIndex, positionSec } = get();
        if (queue.length === 0) return;
        if (positionSec > 3) {
          restart();
          return;
        }
        const j = Math.max(queueIndex - 1, 0);
        if (j === queueIndex) {
          restart();
          return;
        }
        await moveTo(j);
      },

      async handleTrackEnded() {
        const { queue, queueIndex, track, repeat, shuffle } = get();
        const current = queue[queueIndex];
        if (!current || !track || current.id !== track.id) {
          // The track did not come from the queue (a dropped container, the demo): stop.
          set({ isPlaying: false, positionSec: 0 });
          return;
        }
        if (repeat === "one") {
          set({ positionSec: 0 });
          await get().playCurrent();
          return;
        }
        let j = nextQueueIndex(queue.length, queueIndex, shuffle, random);
        if (j === null) {
          if (repeat !== "all") {
            set({ isPlaying: false, positionSec: 0 });
            return;
          }
          j = 0;
        }
        await moveTo(j);
      },

      setDuration(seconds) {
        const { track } = get();
        if (track && seconds > 0 && Math.abs(track.durationSec - seconds) > 0.5) {
          set({ track: { ...track, durationSec: seconds } });
        }
      },

      toggleLike(track) {
        const { liked } = get();
        const next = liked.some((t) => t.id === track.id) ? liked.filter((t) => t.id !== track.id) : [track, ...liked];
        set({ liked: next });
        saveLiked(next);
      },

      cycleRepeat() {
        const order: Record<Repeat, Repeat> = { off: "all", all: "one", one: "off" };
        set({ repeat: order[get().repeat] });
      },

      createPlaylist(name) {
        const id = newPlaylistId();
        const playlists = [...get().playlists, { id, name: name.trim() || "Untitled", tracks: [] }];
        set({ playlists });
        savePlaylists(playlists);
        return id;
      },

      addToPlaylist(playlistId, track) {
        const playlists = get().playlists.map((p) =>
          p.id === playlistId && !p.tracks.some((t) => t.id === track.id) ? { ...p, tracks: [...p.tracks, track] } : p,
        );
        set({ playlists });
        savePlaylists(playlists);
      },

      removeFromPlaylist(playlistId, trackId) {
        const playlists = get().playlists.map((p) =>
          p.id === playlistId ? { ...p, tracks: p.tracks.filter((t) => t.id !== trackId) } : p,
        );
        set({ playlists });
        savePlaylists(playlists);
      },

      deletePlaylist(playlistId) {
        const playlists = get().playlists.filter((p) => p.id !== playlistId);
        set({ playlists });
        savePlaylists(playlists);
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

      async openWxkFile(path) {
        let info;
        try {
          info = await invoke("cmd_inspect_wxk", { path });
        } catch (error) {
          console.error("inspect .wxk failed", errorText(error));
          return;
        }
        if (!info.open) {
          get().setPendingWxk(path);
          return;
        }
        try {
          await invoke("cmd_play_wxk", { path });
          await get().setTrack(containerTrack(path));
          set({ isPlaying: true });
          await get().refreshWxkMetadata(path);
        } catch (error) {
          console.error("play .wxk failed", errorText(error));
        }
      },

      async refreshWxkMetadata(path, signature) {
        try {
          const tags = await invoke("cmd_wxk_metadata", { path, signature: signature ?? null });
          const current = get().track;
          if (!current || current.id !== path) return; // the user moved on
          await get().setTrack(withContainerTags(current, tags));
          set({ trackLyrics: tags.lyrics ?? null });
        } catch {
          // Tags are a nicety: the track keeps playing under its file name.
        }
      },
    };
  });
}

/** The store of the main page, created when its script loads. */
export const playerStore: PlayerStore = createPlayerStore();

/** Whether the current track is among the liked ones. */
export function isCurrentLiked(s: PlayerFields): boolean {
  return s.track !== null && s.liked.some((l) => l.id === s.track!.id);
}

export function usePlayer<U>(selector: (state: PlayerStoreState) => U): U {
  return useStore(playerStore, selector);
}

export const openWxkFile = (path: string) => playerStore.getState().openWxkFile(path);
export const refreshWxkMetadata = (path: string, signature?: string | null) =>
  playerStore.getState().refreshWxkMetadata(path, signature);
