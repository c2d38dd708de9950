import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { PlayerState } from "../bridge";
import { createPlayerStore, type Track } from "../store/player";
import { installFakeBridge, settle, type FakeBridge } from "../test/fakeBridge";
import { applyTheme, readTheme, resolveTheme, setTheme, watchSystemTheme, THEME_KEY } from "../theme/theme";
import { dropExtension, handleDroppedPaths } from "./drops";
import { startPositionPoll } from "./poll";

vi.mock("node-vibrant/browser", () => ({
  Vibrant: { from: () => ({ getPalette: () => Promise.resolve({ Vibrant: { hex: "#123456" } }) }) },
}));

let bridge: FakeBridge;
beforeEach(() => {
  localStorage.clear();
  bridge = installFakeBridge();
  bridge.on("cmd_play_file", () => null);
});

describe("dropped files", () => {
  it("a container named in capitals wins over audio files and opens alone", async () => {
    bridge.on("cmd_inspect_wxk", () => ({ open: true }));
    bridge.on("cmd_play_wxk", () => null);
    bridge.on("cmd_wxk_metadata", () => ({}));
    const store = createPlayerStore();
    await handleDroppedPaths(["/m/a.mp3", "/m/Sealed.WXK", "/m/b.mp3", "/m/other.wxk"], store);
    expect(bridge.calls.map((c) => [c.name, c.args.path])).toEqual([
      ["cmd_inspect_wxk", "/m/Sealed.WXK"],
      ["cmd_play_wxk", "/m/Sealed.WXK"],
      ["cmd_wxk_metadata", "/m/Sealed.WXK"],
    ]);
    expect(store.getState().queue).toEqual([]);
  });

  it("keeps only accepted extensions (any case), reads tags, queues and plays the first", async () => {
    bridge.on("cmd_read_metadata", ({ path }) =>
      path === "/m/song.MP3"
        ? { title: "Song", artist: "Band", album: "LP", duration_seconds: 61, artwork_data_url: "data:image/png;base64,AA", lyrics: null }
        : Promise.reject("read failed"),
    );
    const store = createPlayerStore();
    await handleDroppedPaths(["/m/notes.txt", "/m/song.MP3", "/m/Untagged Track.flac", "/m/folder"], store);
    const expected: Track[] = [
      { id: "/m/song.MP3", title: "Song", artist: "Band", album: "LP", durationSec: 61, artworkUrl: "data:image/png;base64,AA", source: "local" },
      { id: "/m/Untagged Track.flac", title: "Untagged Track", artist: "Local file", album: "", durationSec: 0, artworkUrl: null, source: "local" },
    ];
    expect(store.getState()).toMatchObject({ queue: expected, queueIndex: 0, isPlaying: true, track: expected[0] });
    expect(bridge.calls.filter((c) => c.name === "cmd_play_file").map((c) => c.args)).toEqual([{ path: "/m/song.MP3" }]);
  });

  it("nothing playable does nothing", async () => {
    const store = createPlayerStore();
    await handleDroppedPaths(["/m/readme.txt", "/m/noext"], store);
    expect(bridge.calls).toEqual([]);
    expect(dropExtension("/m/noext")).toBe("/m/noext");
    expect(dropExtension("/dir.v2/file")).toBe("v2/file");
  });
});

describe("state poll", () => {
  const state = (over: Partial<PlayerState>): PlayerState => ({
    track_id: null, source: "None", position_seconds: 0, duration_seconds: 0, is_playing: true,
    volume: 0.8, eq_bands: [], preset_name: "Flat", finished: false, ...over,
  });
  afterEach(() => vi.useRealTimers());

  it("asks every 250 ms, applies position and duration, and drops answers after stopping", async () => {
    vi.useFakeTimers();
    let position = 0;
    bridge.on("cmd_get_state", () => state({ position_seconds: (position += 0.25), duration_seconds: 200.2 }));
    const store = createPlayerStore();
    await store.getState().setTrack({ id: "/a.mp3", title: "a", artist: "", album: "", durationSec: 199, artworkUrl: null, source: "local" });
    const stop = startPositionPoll(store);
    await vi.advanceTimersByTimeAsync(249);
    expect(bridge.names()).toEqual([]);
    await vi.advanceTimersByTimeAsync(751);
    expect(bridge.names()).toEqual(["cmd_get_state", "cmd_get_state", "cmd_get_state", "cmd_get_state"]);
    expect(store.getState().positionSec).toBe(1);
    expect(store.getState().track!.durationSec).toBe(200.2);

    let late: (s: PlayerState) => void = () => {};
    bridge.on("cmd_get_state", () => new Promise((resolve) => (late = resolve)));
    await vi.advanceTimersByTimeAsync(250);
    stop();
    late(state({ position_seconds: 99 }));
    await vi.advanceTimersByTimeAsync(1000);
    expect(store.getState().positionSec).toBe(1);
    expect(bridge.calls).toHaveLength(5);
  });

  it("a finished report moves the queue on once; failures are retried by the next tick", async () => {
    vi.useFakeTimers();
    const answers: (PlayerState | "fail")[] = ["fail", state({ finished: true }), state({ position_seconds: 0.1 })];
    bridge.on("cmd_get_state", () => {
      const next = answers.shift() ?? state({ position_seconds: 0.2 });
      if (next === "fail") throw "engine busy";
      return next;
    });
    const store = createPlayerStore();
    const tracks: Track[] = ["/1.mp3", "/2.mp3"].map((id) => ({ id, title: id, artist: "", album: "", durationSec: 9, artworkUrl: null, source: "local" }));
    await store.getState().setQueue(tracks, 0);
    const stop = startPositionPoll(store);
    await vi.advanceTimersByTimeAsync(1000);
    stop();
    expect(store.getState().queueIndex).toBe(1);
    expect(bridge.calls.filter((c) => c.name === "cmd_play_file").map((c) => c.args.path)).toEqual(["/2.mp3"]);
  });
});

describe("theme", () => {
  let light = false;
  const changeListeners = new Set<() => void>();
  beforeEach(() => {
    light = false;
    changeListeners.clear();
    window.matchMedia = ((query: string) => ({
      get matches() {
        return query === "(prefers-color-scheme: light)" && light;
      },
      addEventListener: (_: string, fn: () => void) => changeListeners.add(fn),
      removeEventListener: (_: string, fn: () => void) => changeListeners.delete(fn),
    })) as unknown as typeof window.matchMedia;
  });
  const flipSystem = (toLight: boolean) => {
    light = toLight;
    changeListeners.forEach((fn) => fn());
  };
  const applied = () => document.documentElement.getAttribute("data-theme");

  it("an unknown stored value is auto; choosing light stores and applies it", () => {
    localStorage.setItem(THEME_KEY, "blue");
    expect(readTheme()).toBe("auto");
    expect(resolveTheme("auto")).toBe("dark");
    setTheme("light");
    expect(localStorage.getItem(THEME_KEY)).toBe("light");
    expect(applied()).toBe("light");
  });

  it("follows the system only while the setting is auto, until stopped", async () => {
    applyTheme("dark");
    const stop = watchSystemTheme(); // nothing stored: auto
    expect(applied()).toBe("dark");
    flipSystem(true);
    expect(applied()).toBe("light");
    setTheme("dark");
    flipSystem(false);
    flipSystem(true);
    expect(applied()).toBe("dark");
    setTheme("auto");
    stop();
    flipSystem(false);
    await settle();
    expect(applied()).toBe("light");
  });
});
