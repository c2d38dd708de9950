// Transport and queue: the current track, the queue, play state, position, volume, shuffle and
// repeat, and the artwork palette. The back end plays one source at a time; every sequencing
// decision is made here and carried out by calling the play commands again. Playback starts only
// here (a catalogue track through the streaming slice, dropped files through playFiles); pause,
// resume, seek and volume are sent only from here.
import { invoke, type PlayerState } from "../bridge";
import { errorText } from "../i18n";
import { asks } from "../lib/asks";
import { nonEmptyText } from "../lib/format";
import { DEFAULT_PALETTE, extractPalette, type Palette } from "./palette";
import type { SliceContext } from "./slice";
import { isWxkPath } from "../app/drops";
import { readSession } from "./session";
import { NO_CLIP } from "../clip/clipSlice";
import { trackFromTags, type Track } from "./track";

export type Repeat = "off" | "all" | "one";

export interface TransportSlice {
  track: Track | null;
  queue: Track[];
  queueIndex: number;
  isPlaying: boolean;
  positionSec: number;
  volume: number;
  palette: Palette;
  fullScreen: boolean;
  miniMode: boolean;
  /** The current track's lyrics text (tags, the lyrics service, tap-sync); cleared with the track. */
  trackLyrics: string | null;
  shuffle: boolean;
  repeat: Repeat;

  setTrackLyrics(text: string | null): void;
  setShuffle(on: boolean): void;
  /**
   * Play or pause as asked (buttons, keys, tray, the paused demo): the back end follows whenever
   * there is a track. A play, a seek and the end of a track set the state without it, since the
   * back end is already there.
   */
  setPlaying(on: boolean): void;
  setPosition(seconds: number): void;
  /** Seeks the back end; it resumes on a seek, so the store shows playing. */
  seekTo(seconds: number): void;
  setVolume(volume: number): void;
  setFullScreen(on: boolean): void;
  setMiniMode(on: boolean): void;
  setTrack(track: Track | null): Promise<void>;
  setQueue(tracks: Track[], index?: number): Promise<void>;
  /** Plays the queue's current entry; true once the back end plays it. */
  playCurrent(): Promise<boolean>;
  /** Makes `tracks` the queue and plays entry `index`: the one way a list starts playing. */
  playQueue(tracks: Track[], index: number): Promise<boolean>;
  /** Local files (a drop): their tags are read, they become the queue, and the first one plays. */
  playFiles(paths: readonly string[]): Promise<void>;
  next(): Promise<void>;
  prev(): Promise<void>;
  handleTrackEnded(): Promise<void>;
  setDuration(seconds: number): void;
  cycleRepeat(): void;
  /** One snapshot of the engine for the state poll. */
  requestState(): Promise<PlayerState>;
  /** Applies a snapshot: end of track, duration, position and the A–B loop. */
  applyState(state: PlayerState): void;
  /** The live band levels for the spectrum display. */
  requestSpectrum(): Promise<number[]>;
  /**
   * A page loaded again in a view whose last page was lost takes up that page's session where the
   * back end still plays it (playing or paused, at its position); true when it did.
   */
  resumeSession(): Promise<boolean>;
}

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

export function createTransportSlice({ set, get }: SliceContext, random: () => number): TransportSlice {
  const paletteAsks = asks();

  const showPalette = async (artworkUrl: string | null) => {
    const current = paletteAsks.next();
    if (!nonEmptyText(artworkUrl)) return;
    const palette = await extractPalette(artworkUrl);
    // Only the newest track may colour the background.
    if (current()) set({ palette });
  };

  // A scan row or a stored track carries no artwork or lyrics: they come from the file's tags
  // each time it starts playing, whichever way it was reached.
  const showTags = async (t: Track) => {
    if (t.source !== "local" || isWxkPath(t.id)) return;
    const tags = await invoke("cmd_read_metadata", { path: t.id }).catch((error: unknown) => {
      console.error("reading tags failed", errorText(error));
      return null;
    });
    const { track } = get();
    if (!tags || track?.id !== t.id) return;
    if (nonEmptyText(tags.lyrics) && !nonEmptyText(get().trackLyrics)) set({ trackLyrics: tags.lyrics });
    if (nonEmptyText(tags.artwork_data_url) && tags.artwork_data_url !== track.artworkUrl) {
      set({ track: { ...track, artworkUrl: tags.artwork_data_url } });
      await showPalette(tags.artwork_data_url);
    }
  };

  const moveTo = async (j: number) => {
    set({ queueIndex: j });
    await get().setTrack(get().queue[j] ?? null);
    await get().playCurrent();
  };

  const play = async (t: Track) => {
    if (t.source === "local") await invoke("cmd_play_file", { path: t.id });
    else await get().playStream(t.id);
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
    trackLyrics: null,
    shuffle: false,
    repeat: "off",

    setTrackLyrics: (trackLyrics) => set({ trackLyrics }),
    setShuffle: (shuffle) => set({ shuffle }),
    setPlaying(on) {
      const { isPlaying, track } = get();
      if (on === isPlaying) return;
      set({ isPlaying: on });
      if (track === null) return; // nothing to pause or resume yet
      invoke(on ? "cmd_resume" : "cmd_pause").catch((error: unknown) =>
        console.error("transport failed", errorText(error)),
      );
    },
    setPosition: (positionSec) => set({ positionSec }),
    seekTo(seconds) {
      set({ positionSec: seconds, isPlaying: true });
      invoke("cmd_seek_seconds", { seconds }).catch((error: unknown) => console.error("seek failed", errorText(error)));
    },
    setVolume(volume) {
      set({ volume });
      invoke("cmd_set_volume", { volume }).catch((error: unknown) => console.error("volume failed", errorText(error)));
    },
    setFullScreen: (fullScreen) => set({ fullScreen }),
    setMiniMode: (miniMode) => set({ miniMode }),

    async setTrack(track) {
      // One change with the cleared section, so nothing sees the new track with the old points.
      set({ track, positionSec: 0, ...NO_CLIP, trackLyrics: null });
      await showPalette(track?.artworkUrl ?? null);
    },

    async setQueue(tracks, index = 0) {
      const k = Math.max(0, Math.min(index, tracks.length - 1));
      set({ queue: tracks, queueIndex: k });
      await get().setTrack(tracks[k] ?? null);
    },

    async playCurrent() {
      const { queue, queueIndex } = get();
      const t = queue[queueIndex];
      if (!t) return false;
      if (t.source === "local" && isWxkPath(t.id)) return get().openWxkFile(t.id);
      try {
        await play(t);
      } catch (error) {
        console.error("playCurrent failed", errorText(error));
        return false;
      }
      set({ isPlaying: true, positionSec: 0 });
      await showTags(t);
      return true;
    },

    async playQueue(tracks, index) {
      await get().setQueue(tracks, index);
      return get().playCurrent();
    },

    async playFiles(paths) {
      if (paths.length === 0) return;
      // Every file's tags are read once, here, all at the same time: the queue carries their titles,
      // durations and covers, and the first file's lyrics show as it starts, so nothing reads them
      // again around its play command.
      const tags = await Promise.all(paths.map((path) => invoke("cmd_read_metadata", { path }).catch(() => null)));
      const tracks = paths.map((path, i) => trackFromTags(path, tags[i] ?? null));
      await get().setQueue(tracks, 0);
      const lyrics = tags[0]?.lyrics;
      if (nonEmptyText(lyrics)) get().setTrackLyrics(lyrics);
      try {
        await play(tracks[0]!);
      } catch (error) {
        console.error("local playback failed", errorText(error));
        return;
      }
      set({ isPlaying: true, positionSec: 0 });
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
      const j = Math.max(queueIndex - 1, 0);
      if (positionSec > 3 || j === queueIndex) {
        get().seekTo(0);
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

    cycleRepeat() {
      const order: Record<Repeat, Repeat> = { off: "all", all: "one", one: "off" };
      set({ repeat: order[get().repeat] });
    },

    requestState: () => invoke("cmd_get_state"),

    applyState(state) {
      if (state.finished) {
        // The back end reports the end once; the next ticks go on while the store moves on.
        void get().handleTrackEnded();
        return;
      }
      const duration = state.duration_seconds;
      const position = state.position_seconds;
      if (typeof duration === "number" && duration > 0) get().setDuration(duration);
      if (typeof position === "number" && position >= 0) get().setPosition(position);
      if (typeof position === "number") get().loopAt(position);
    },

    requestSpectrum: () => invoke("cmd_get_spectrum"),

    async resumeSession() {
      const saved = readSession();
      if (saved === null) return false;
      let state: PlayerState;
      try {
        state = await invoke("cmd_get_state");
      } catch {
        return false;
      }
      const loaded = state.is_playing || state.finished || (state.duration_seconds ?? 0) > 0;
      if (!loaded || get().track !== null) return false;
      set({ queue: saved.queue, queueIndex: saved.queueIndex });
      await get().setTrack(saved.track);
      set({ isPlaying: state.is_playing, positionSec: state.position_seconds ?? 0 });
      // The back end tells of a track's end once: this page has it now.
      if (state.finished) void get().handleTrackEnded();
      return true;
    },
  };
}
