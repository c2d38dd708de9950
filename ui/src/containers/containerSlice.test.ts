import { beforeEach, describe, expect, it } from "vitest";
import { createPlayerStore } from "../store/player";
import { installFakeBridge, type FakeBridge } from "../test/fakeBridge";
import { track } from "../test/tracks";

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
  bridge.on("cmd_play_wxk", () => null);
});

describe("container open flow", () => {
  const meta = { title: "Real title", artist: "", album: "Album", duration_seconds: 180, artwork_data_url: null, lyrics: "[00:01.00]la" };

  it("an open container plays, then takes its tags", async () => {
    bridge.on("cmd_inspect_wxk", () => ({ open: true }));
    bridge.on("cmd_wxk_metadata", () => meta);
    const store = createPlayerStore();
    await store.getState().openWxkFile("/demo/Demo Song.wxk");
    expect(bridge.names()).toEqual(["cmd_inspect_wxk", "cmd_play_wxk", "cmd_wxk_metadata"]);
    expect(bridge.calls[2]!.args).toEqual({ path: "/demo/Demo Song.wxk", signature: null });
    expect(store.getState()).toMatchObject({
      isPlaying: true,
      queue: [],
      track: { id: "/demo/Demo Song.wxk", title: "Real title", artist: "DuziVozid", album: "Album", durationSec: 180 },
      trackLyrics: "[00:01.00]la",
    });
  });

  it("a gated container opens the unlock dialog instead", async () => {
    bridge.on("cmd_inspect_wxk", () => ({ open: false, envelope: true }));
    const store = createPlayerStore();
    await store.getState().openWxkFile("/x/gated.wxk");
    expect(store.getState()).toMatchObject({ pendingWxk: "/x/gated.wxk", track: null, isPlaying: false });
    expect(bridge.names()).toEqual(["cmd_inspect_wxk"]);
  });

  it("tags that arrive after the user moved on are dropped", async () => {
    let answer: (value: unknown) => void = () => {};
    bridge.on("cmd_wxk_metadata", () => new Promise((resolve) => (answer = resolve)));
    const store = createPlayerStore();
    await store.getState().setTrack(track("/x/a.wxk"));
    const refresh = store.getState().refreshWxkMetadata("/x/a.wxk");
    await store.getState().setTrack(track("/x/b.mp3"));
    answer(meta);
    await refresh;
    expect(store.getState().track!.title).toBe("/x/b.mp3");
  });
});

describe("the demo track", () => {
  beforeEach(() => {
    bridge.on("cmd_demo_track", () => ({ path: "/demo/Demo.wxk", title: "Demo", artist: "", artwork: null, duration_seconds: 30, lyrics: null }));
    bridge.on("cmd_inspect_wxk", () => ({ open: true }));
    bridge.on("cmd_wxk_metadata", () => ({}));
    bridge.on("cmd_pause", () => null);
  });

  it("opens, plays and is paused", async () => {
    const store = createPlayerStore();
    expect(await store.getState().openDemo()).toBe(true);
    expect(bridge.names()).toEqual(["cmd_demo_track", "cmd_inspect_wxk", "cmd_play_wxk", "cmd_wxk_metadata", "cmd_pause"]);
    expect(store.getState()).toMatchObject({ isPlaying: false, track: { id: "/demo/Demo.wxk" } });
  });

  it("is not opened once the user chose a track", async () => {
    const store = createPlayerStore();
    const opened = store.getState().openDemo();
    await store.getState().setTrack(track("/m/chosen.mp3"));
    expect(await opened).toBe(false);
    expect(bridge.names()).toEqual(["cmd_demo_track"]);
  });
});
