import { beforeEach, describe, expect, it, vi } from "vitest";
import type { PlayerState } from "../bridge";
import { installFakeBridge, settle, type FakeBridge } from "../test/fakeBridge";
import { queueOf, track } from "../test/tracks";
import { DEFAULT_PALETTE } from "./palette";
import { createAppStore, type AppStore as Store } from "./appStore";
import { nextQueueIndex, type Repeat } from "./transport";

// The palette extractor resolves when a test says so, to stage late answers.
const extractions = new Map<string, (hex: string) => void>();
vi.mock("node-vibrant/browser", () => ({
  Vibrant: {
    from: (url: string) => ({
      getPalette: () =>
        new Promise((resolve) => extractions.set(url, (hex) => resolve({ Vibrant: { hex }, Muted: null }))),
    }),
  },
}));

let bridge: FakeBridge;
beforeEach(() => {
  localStorage.clear();
  extractions.clear();
  bridge = installFakeBridge();
  for (const name of ["cmd_play_file", "cmd_seek_seconds", "cmd_play_stream", "cmd_play_wxk"]) bridge.on(name, () => null);
  bridge.on("cmd_read_metadata", () => ({ title: null, artist: null, album: null, duration_seconds: null, artwork_data_url: null, lyrics: null }));
});

const played = () => bridge.calls.filter((c) => c.name === "cmd_play_file").map((c) => c.args.path);

async function storeWith(n: number, index: number, setup: { repeat?: Repeat; shuffle?: boolean; position?: number } = {}) {
  // Scripted randomness: shuffle draws 0, then 0.99, … so the chosen index is predictable.
  const draws = [0, 0.99, 0.5];
  let k = 0;
  const store = createAppStore({ random: () => draws[k++ % draws.length]! });
  await store.getState().setQueue(queueOf(n), index);
  store.setState({ repeat: setup.repeat ?? "off", shuffle: setup.shuffle ?? false, positionSec: setup.position ?? 0 });
  bridge.calls.length = 0;
  return store;
}

describe("next queue index", () => {
  it("end of list, empty list and shuffle", () => {
    expect(nextQueueIndex(3, 1, false)).toBe(2);
    expect(nextQueueIndex(3, 2, false)).toBeNull();
    expect(nextQueueIndex(0, -1, true)).toBeNull();
    expect(nextQueueIndex(1, 0, true)).toBe(0);
    const draws = [0.1, 0.2, 0.7]; // 0, 0 (both the current index), then 2
    let k = 0;
    expect(nextQueueIndex(3, 0, true, () => draws[k++]!)).toBe(2);
  });
});

describe("previous and next", () => {
  it.each([
    { name: "prev at 3.0 s moves to the previous entry", n: 3, index: 1, position: 3.0, index2: 0, plays: ["/music/0.mp3"], seeks: 0 },
    { name: "prev at 3.1 s restarts the current entry", n: 3, index: 1, position: 3.1, index2: 1, plays: [], seeks: 1 },
    { name: "prev on the first entry restarts it", n: 3, index: 0, position: 1, index2: 0, plays: [], seeks: 1 },
  ])("$name", async ({ n, index, position, index2, plays, seeks }) => {
    const store = await storeWith(n, index, { position });
    await store.getState().prev();
    await settle();
    expect(store.getState().queueIndex).toBe(index2);
    expect(played()).toEqual(plays);
    const seekCalls = bridge.calls.filter((c) => c.name === "cmd_seek_seconds");
    expect(seekCalls).toHaveLength(seeks);
    if (seeks) {
      expect(seekCalls[0]!.args).toEqual({ seconds: 0 });
      // The back end resumes on a seek, so the store shows playing.
      expect(store.getState()).toMatchObject({ positionSec: 0, isPlaying: true });
    } else {
      expect(store.getState().isPlaying).toBe(true);
    }
  });

  it.each<Repeat>(["off", "all"])("next on a one-track queue does nothing (repeat %s)", async (repeat) => {
    const store = await storeWith(1, 0, { repeat });
    await store.getState().next();
    expect(bridge.calls).toEqual([]);
    expect(store.getState().queueIndex).toBe(0);
  });

  it("next wraps with repeat all and stops at the end otherwise", async () => {
    const wrap = await storeWith(3, 2, { repeat: "all" });
    await wrap.getState().next();
    expect(wrap.getState().queueIndex).toBe(0);
    expect(played()).toEqual(["/music/0.mp3"]);
    bridge.calls.length = 0;
    const stop = await storeWith(3, 2);
    await stop.getState().next();
    expect(stop.getState().queueIndex).toBe(2);
    expect(played()).toEqual([]);
  });

  it("next with shuffle on two entries always moves to the other one", async () => {
    const store = await storeWith(2, 0, { shuffle: true });
    await store.getState().next(); // draws 0 (current), then 0.99 → 1
    expect(store.getState().queueIndex).toBe(1);
    expect(played()).toEqual(["/music/1.mp3"]);
  });
});

describe("end of track", () => {
  it.each([
    { name: "repeat off, middle entry: plays the next", n: 3, index: 1, repeat: "off", shuffle: false, index2: 2, plays: ["/music/2.mp3"], playing: true },
    { name: "repeat off, last entry: stops on it", n: 3, index: 2, repeat: "off", shuffle: false, index2: 2, plays: [], playing: false },
    { name: "repeat all, last entry: wraps to the first", n: 3, index: 2, repeat: "all", shuffle: false, index2: 0, plays: ["/music/0.mp3"], playing: true },
    { name: "repeat all, one track: plays it again", n: 1, index: 0, repeat: "all", shuffle: false, index2: 0, plays: ["/music/0.mp3"], playing: true },
    { name: "repeat one: plays the same entry", n: 3, index: 1, repeat: "one", shuffle: false, index2: 1, plays: ["/music/1.mp3"], playing: true },
    { name: "shuffle, last entry: never ends", n: 3, index: 2, repeat: "off", shuffle: true, index2: 0, plays: ["/music/0.mp3"], playing: true },
    { name: "shuffle, one track: plays it again", n: 1, index: 0, repeat: "off", shuffle: true, index2: 0, plays: ["/music/0.mp3"], playing: true },
  ] as const)("$name", async ({ n, index, repeat, shuffle, index2, plays, playing }) => {
    const store = await storeWith(n, index, { repeat, shuffle, position: 150 });
    store.setState({ isPlaying: true });
    await store.getState().handleTrackEnded();
    expect(store.getState().queueIndex).toBe(index2);
    expect(played()).toEqual(plays);
    expect(store.getState()).toMatchObject({ isPlaying: playing, positionSec: 0 });
  });

  it("a track opened outside the queue stops at its end, even with repeat one", async () => {
    const store = await storeWith(3, 1, { repeat: "one" });
    await store.getState().setTrack(track("/drop/clip.wxk"));
    store.setState({ isPlaying: true });
    await store.getState().handleTrackEnded();
    expect(store.getState()).toMatchObject({ isPlaying: false, positionSec: 0, queueIndex: 1 });
    expect(bridge.calls).toEqual([]);
  });
});

describe("A–B loop in the state poll", () => {
  const snapshot = (position: number): PlayerState => ({
    track_id: null,
    source: "None",
    position_seconds: position,
    duration_seconds: 200,
    is_playing: true,
    volume: 0.8,
    eq_bands: [],
    preset_name: "Flat",
    finished: false,
  });

  it.each([
    { name: "at or past B seeks back to A", a: 10, b: 12, loop: true, pos: 12.1, shown: 10, seeks: [10] },
    { name: "before B just shows the position", a: 10, b: 12, loop: true, pos: 11.9, shown: 11.9, seeks: [] },
    { name: "loop off never seeks", a: 10, b: 12, loop: false, pos: 12.5, shown: 12.5, seeks: [] },
    { name: "B not after A is no section", a: 30, b: 30, loop: true, pos: 31, shown: 31, seeks: [] },
  ])("$name", async ({ a, b, loop, pos, shown, seeks }) => {
    const store = await storeWith(1, 0);
    store.setState({ clipStart: a, clipEnd: b, loopClip: loop });
    store.getState().applyState(snapshot(pos));
    expect(store.getState().positionSec).toBe(shown);
    expect(bridge.calls.filter((c) => c.name === "cmd_seek_seconds").map((c) => c.args.seconds)).toEqual(seeks);
  });

  it("every setTrack clears the section and the lyrics", async () => {
    const store = await storeWith(1, 0);
    store.setState({ clipStart: 1, clipEnd: 2, loopClip: true, trackLyrics: "la" });
    await store.getState().setTrack(store.getState().track);
    expect(store.getState()).toMatchObject({ clipStart: null, clipEnd: null, loopClip: false, trackLyrics: null });
  });
});

describe("queue and duration", () => {
  it("setQueue clamps the index and an empty list clears the track", async () => {
    const store = createAppStore();
    await store.getState().setQueue(queueOf(2), 9);
    expect(store.getState()).toMatchObject({ queueIndex: 1, track: { id: "/music/1.mp3" } });
    await store.getState().setQueue([], 3);
    expect(store.getState()).toMatchObject({ queueIndex: 0, track: null });
    expect(bridge.calls).toEqual([]); // nothing is played
  });

  it.each([
    [100.4, 100],
    [100.6, 100.6],
    [0, 100],
  ])("setDuration(%s) on a 100 s track gives %s", async (d, result) => {
    const store = createAppStore();
    await store.getState().setTrack(track("/a.mp3", { durationSec: 100 }));
    store.setState({ positionSec: 42 });
    store.getState().setDuration(d);
    expect(store.getState().track!.durationSec).toBe(result);
    expect(store.getState().positionSec).toBe(42);
  });

  it("plays a stream with a fresh address and the session token, null without one", async () => {
    bridge.on("cmd_track_stream_url", () => "https://cdn.example/t1.mp3");
    bridge.on("cmd_current_jwt", () => null);
    const store = createAppStore();
    await store.getState().setQueue([track("t1", { source: "stream" })], 0);
    await store.getState().playCurrent();
    expect(bridge.calls.map((c) => [c.name, c.args])).toEqual([
      ["cmd_track_stream_url", { trackId: "t1" }],
      ["cmd_current_jwt", {}],
      ["cmd_play_stream", { url: "https://cdn.example/t1.mp3", trackId: "t1", authBearer: null }],
    ]);
    expect(store.getState().isPlaying).toBe(true);
  });

  it("a failed play changes nothing and says so on the console", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    bridge.on("cmd_play_file", () => {
      throw "read /music/0.mp3: No such file or directory (os error 2)";
    });
    const store = await storeWith(2, 0);
    await store.getState().playCurrent();
    expect(store.getState().isPlaying).toBe(false);
    expect(error).toHaveBeenCalledWith("playCurrent failed", "read /music/0.mp3: No such file or directory (os error 2)");
    error.mockRestore();
  });
});

describe("artwork palette", () => {
  it("a palette that finishes after a newer setTrack is discarded", async () => {
    const store = createAppStore();
    const first = store.getState().setTrack(track("/1.mp3", { artworkUrl: "data:first" }));
    await settle();
    const second = store.getState().setTrack(track("/2.mp3", { artworkUrl: "data:second" }));
    await settle();
    extractions.get("data:second")!("#112233");
    await second;
    extractions.get("data:first")!("#aabbcc");
    await first;
    expect(store.getState().palette).toEqual({ ...DEFAULT_PALETTE, vibrant: "#112233" });
  });

  it("artwork that never finishes loading gives the default palette after 3 s", async () => {
    vi.useFakeTimers();
    const store = createAppStore();
    store.setState({ palette: { ...DEFAULT_PALETTE, muted: "#010203" } });
    let done = false;
    void store.getState().setTrack(track("/1.mp3", { artworkUrl: "data:stuck" })).then(() => (done = true));
    await vi.advanceTimersByTimeAsync(2999);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toBe(true);
    expect(store.getState().palette).toEqual(DEFAULT_PALETTE);
    vi.useRealTimers();
  });

  it("a track without artwork keeps the palette", async () => {
    const store = createAppStore();
    store.setState({ palette: { ...DEFAULT_PALETTE, muted: "#010203" } });
    await store.getState().setTrack(track("/plain.mp3"));
    expect(store.getState().palette.muted).toBe("#010203");
  });
});

describe("the transport's commands", () => {
  beforeEach(() => {
    for (const name of ["cmd_pause", "cmd_resume", "cmd_set_volume"]) bridge.on(name, () => null);
  });

  it("play and pause reach the back end only with a track, and only when they change", async () => {
    const store = createAppStore();
    store.getState().setPlaying(true); // nothing to resume yet
    store.getState().setPlaying(false);
    await store.getState().setQueue(queueOf(2), 0);
    store.getState().setPlaying(false);
    store.getState().setPlaying(true);
    store.getState().setPlaying(true);
    store.getState().setPlaying(false);
    expect(bridge.names()).toEqual(["cmd_resume", "cmd_pause"]);
  });

  it.each([
    { name: "a play starts the back end by itself", act: (s: Store) => s.getState().playCurrent(), sent: ["cmd_play_file", "cmd_read_metadata"], playing: true },
    { name: "a seek resumes the back end by itself", act: (s: Store) => s.getState().seekTo(5), sent: ["cmd_seek_seconds"], playing: true },
    { name: "the end of the queue stops with the back end", act: (s: Store) => s.getState().handleTrackEnded(), sent: [], playing: false },
  ])("$name: no pause or resume is sent", async ({ act, sent, playing }) => {
    const store = await storeWith(2, 1);
    store.setState({ isPlaying: !playing });
    await act(store);
    await settle();
    expect(bridge.names()).toEqual(sent);
    expect(store.getState().isPlaying).toBe(playing);
  });

  it("playQueue makes the list the queue and plays the chosen entry", async () => {
    const store = createAppStore();
    expect(await store.getState().playQueue(queueOf(3), 1)).toBe(true);
    expect(store.getState()).toMatchObject({ queueIndex: 1, isPlaying: true, track: { id: "/music/1.mp3" } });
    expect(bridge.calls.map((c) => [c.name, c.args])).toEqual([
      ["cmd_play_file", { path: "/music/1.mp3" }],
      ["cmd_read_metadata", { path: "/music/1.mp3" }],
    ]);
  });

  it("the volume is kept and sent", async () => {
    const store = createAppStore();
    store.getState().setVolume(0.25);
    expect(store.getState().volume).toBe(0.25);
    expect(bridge.calls).toEqual([{ name: "cmd_set_volume", args: { volume: 0.25 } }]);
  });
});
