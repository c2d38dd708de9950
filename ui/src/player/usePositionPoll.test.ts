import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { PlayerState } from "../bridge";
import { createAppStore, type Track } from "../store/appStore";
import { installFakeBridge, type FakeBridge } from "../test/fakeBridge";
import { renderHook } from "../test/renderHook";
import { usePositionPoll } from "./usePositionPoll";

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
  bridge.on("cmd_play_file", () => null);
  bridge.on("cmd_pause", () => null);
});

describe("state poll", () => {
  const state = (over: Partial<PlayerState>): PlayerState => ({
    track_id: null, source: "None", position_seconds: 0, duration_seconds: 0, is_playing: true,
    volume: 0.8, eq_bands: [], preset_name: "Flat", finished: false, ...over,
  });
  const polls = () => bridge.names().filter((n) => n === "cmd_get_state").length;
  afterEach(() => vi.useRealTimers());

  it("asks every 250 ms while playing, applies position and duration, and drops answers after a pause", async () => {
    vi.useFakeTimers();
    let position = 0;
    bridge.on("cmd_get_state", () => state({ position_seconds: (position += 0.25), duration_seconds: 200.2 }));
    const store = createAppStore();
    await store.getState().setTrack({ id: "/a.mp3", title: "a", artist: "", album: "", durationSec: 199, artworkUrl: null, source: "local" });
    const poll = renderHook(usePositionPoll, store);
    await vi.advanceTimersByTimeAsync(1000);
    expect(polls()).toBe(0); // paused: no poll
    act(() => store.setState({ isPlaying: true }));
    await vi.advanceTimersByTimeAsync(249);
    expect(polls()).toBe(0);
    await vi.advanceTimersByTimeAsync(751);
    expect(polls()).toBe(4);
    expect(store.getState().positionSec).toBe(1);
    expect(store.getState().track!.durationSec).toBe(200.2);

    let late: (s: PlayerState) => void = () => {};
    bridge.on("cmd_get_state", () => new Promise((resolve) => (late = resolve)));
    await vi.advanceTimersByTimeAsync(250);
    act(() => store.getState().setPlaying(false));
    late(state({ position_seconds: 99 }));
    await vi.advanceTimersByTimeAsync(1000);
    expect(store.getState().positionSec).toBe(1);
    expect(polls()).toBe(5);
    poll.unmount();
  });

  it("a finished report moves the queue on once; failures are retried by the next tick", async () => {
    vi.useFakeTimers();
    const answers: (PlayerState | "fail")[] = ["fail", state({ finished: true }), state({ position_seconds: 0.1 })];
    bridge.on("cmd_get_state", () => {
      const next = answers.shift() ?? state({ position_seconds: 0.2 });
      if (next === "fail") throw "engine busy";
      return next;
    });
    const store = createAppStore();
    const tracks: Track[] = ["/1.mp3", "/2.mp3"].map((id) => ({ id, title: id, artist: "", album: "", durationSec: 9, artworkUrl: null, source: "local" }));
    await store.getState().setQueue(tracks, 0);
    store.setState({ isPlaying: true });
    const poll = renderHook(usePositionPoll, store);
    await vi.advanceTimersByTimeAsync(1000);
    poll.unmount();
    expect(store.getState().queueIndex).toBe(1);
    expect(bridge.calls.filter((c) => c.name === "cmd_play_file").map((c) => c.args.path)).toEqual(["/2.mp3"]);
  });
});
