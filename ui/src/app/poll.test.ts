import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { PlayerState } from "../bridge";
import { createPlayerStore, type Track } from "../store/player";
import { installFakeBridge, type FakeBridge } from "../test/fakeBridge";
import { startPositionPoll } from "./poll";

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
  bridge.on("cmd_play_file", () => null);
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
