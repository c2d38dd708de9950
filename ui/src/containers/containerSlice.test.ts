import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createAppStore } from "../store/appStore";
import { saveSession } from "../store/session";
import { usedRecipients, wxkOutputPath } from "./containerSlice";
import { installFakeBridge, settle, type FakeBridge } from "../test/fakeBridge";
import { track } from "../test/tracks";

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
  bridge.on("cmd_play_wxk", () => null);
});

// The transport's calls, without the tag reads of the files played.
const played = (bridge: FakeBridge) => bridge.names().filter((name) => name !== "cmd_read_metadata");

describe("container open flow", () => {
  const meta = { title: "Real title", artist: "", album: "Album", duration_seconds: 180, artwork_data_url: null, lyrics: "[00:01.00]la" };

  it("an open container plays, then takes its tags", async () => {
    bridge.on("cmd_inspect_wxk", () => ({ open: true }));
    bridge.on("cmd_wxk_metadata", () => meta);
    const store = createAppStore();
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
    const store = createAppStore();
    await store.getState().openWxkFile("/x/gated.wxk");
    expect(store.getState()).toMatchObject({ pendingWxk: "/x/gated.wxk", track: null, isPlaying: false });
    expect(bridge.names()).toEqual(["cmd_inspect_wxk"]);
  });

  it("a gated track the queue reaches leaves the bar paused, with what played before stopped", async () => {
    bridge.on("cmd_inspect_wxk", () => ({ open: false, envelope: true }));
    bridge.on("cmd_play_file", () => null);
    bridge.on("cmd_pause", () => null);
    const store = createAppStore();
    await store.getState().playQueue([track("/m/a.mp3"), track("/m/gated.wxk")], 0);
    expect(store.getState().isPlaying).toBe(true);
    // The first track ends, as the state poll reports it.
    store.getState().applyState({ finished: true } as never);
    await settle();
    expect(store.getState()).toMatchObject({ pendingWxk: "/m/gated.wxk", isPlaying: false, track: { id: "/m/gated.wxk" } });
    expect(played(bridge)).toEqual(["cmd_play_file", "cmd_inspect_wxk", "cmd_pause"]);
    // Closing the dialog leaves it so.
    store.getState().setPendingWxk(null);
    expect(store.getState()).toMatchObject({ isPlaying: false, track: { id: "/m/gated.wxk" } });
  });

  it("a gated container opened beside the queue leaves the playing track alone", async () => {
    bridge.on("cmd_inspect_wxk", () => ({ open: false, envelope: true }));
    bridge.on("cmd_play_file", () => null);
    const store = createAppStore();
    await store.getState().playQueue([track("/m/a.mp3")], 0);
    await store.getState().openWxkFile("/x/dropped.wxk");
    expect(store.getState()).toMatchObject({ pendingWxk: "/x/dropped.wxk", isPlaying: true, track: { id: "/m/a.mp3" } });
    expect(played(bridge)).toEqual(["cmd_play_file", "cmd_inspect_wxk"]);
  });

  it("tags that arrive after the user moved on are dropped", async () => {
    let answer: (value: unknown) => void = () => {};
    bridge.on("cmd_wxk_metadata", () => new Promise((resolve) => (answer = resolve)));
    const store = createAppStore();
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
    const store = createAppStore();
    expect(await store.getState().openDemo()).toBe(true);
    expect(bridge.names()).toEqual(["cmd_demo_track", "cmd_inspect_wxk", "cmd_play_wxk", "cmd_wxk_metadata", "cmd_pause"]);
    expect(store.getState()).toMatchObject({ isPlaying: false, track: { id: "/demo/Demo.wxk" } });
  });

  it("is not opened once the user chose a track", async () => {
    const store = createAppStore();
    const opened = store.getState().openDemo();
    await store.getState().setTrack(track("/m/chosen.mp3"));
    expect(await opened).toBe(false);
    expect(bridge.names()).toEqual(["cmd_demo_track"]);
  });

  // A page loaded again after its process ended finds the session its predecessor kept; the back
  // end says whether that session still plays.
  describe("after the page before it was lost", () => {
    const song = track("/m/song.mp3");
    const queue = [track("/m/a.mp3"), song];
    const state = (over: object) => ({
      track_id: null, source: "None", position_seconds: 0, duration_seconds: 0, is_playing: false,
      volume: 1, eq_bands: [], preset_name: "Flat", finished: false, ...over,
    });
    beforeEach(() => saveSession(song, queue, 1));
    afterEach(() => saveSession(null, [], 0));

    it.each([
      ["playing", { is_playing: true, position_seconds: 42.5, duration_seconds: 180 }, true],
      ["paused", { position_seconds: 12, duration_seconds: 180 }, false],
    ])("takes up the session the back end still plays (%s), and leaves the demo closed", async (_, over, playing) => {
      bridge.on("cmd_get_state", () => state(over));
      const store = createAppStore();
      expect(await store.getState().openDemo()).toBe(false);
      expect(bridge.names()).toEqual(["cmd_get_state"]);
      expect(store.getState()).toMatchObject({ track: song, queue, queueIndex: 1, isPlaying: playing, positionSec: over.position_seconds });
    });

    it("opens the demo when the back end plays nothing", async () => {
      bridge.on("cmd_get_state", () => state({}));
      const store = createAppStore();
      expect(await store.getState().openDemo()).toBe(true);
      expect(bridge.names()[0]).toBe("cmd_get_state");
      expect(store.getState().track).toMatchObject({ id: "/demo/Demo.wxk" });
    });
  });
});

describe("unlocking a gated container", () => {
  it("plays with the signature, shows the file name until the tags arrive, and reads them with it", async () => {
    let tags: (value: unknown) => void = () => {};
    bridge.on("cmd_play_wxk_wallet", () => null);
    bridge.on("cmd_wxk_metadata", () => new Promise((resolve) => (tags = resolve)));
    const store = createAppStore();
    await store.getState().unlockWxk("/m/Sealed Song.wxk", "0xabc");
    expect(store.getState()).toMatchObject({
      isPlaying: true,
      queue: [],
      track: { id: "/m/Sealed Song.wxk", title: "Sealed Song", artist: "DuziVozid", album: "", durationSec: 0, artworkUrl: null, source: "local" },
    });
    expect(bridge.calls.map((c) => [c.name, c.args])).toEqual([
      ["cmd_play_wxk_wallet", { path: "/m/Sealed Song.wxk", signature: "0xabc" }],
      ["cmd_wxk_metadata", { path: "/m/Sealed Song.wxk", signature: "0xabc" }],
    ]);
    tags({ title: "Real", artist: "Band", album: "", duration_seconds: 0, artwork_data_url: null, lyrics: null });
    await settle();
    expect(store.getState().track).toMatchObject({ title: "Real", artist: "Band" });
  });

  it("a refused signature leaves the current track alone", async () => {
    bridge.on("cmd_play_wxk_wallet", () => Promise.reject("this wallet is not a recipient of this file"));
    const store = createAppStore();
    await store.getState().setTrack(track("/m/playing.mp3"));
    await expect(store.getState().unlockWxk("/m/g.wxk", "0x1")).rejects.toBe("this wallet is not a recipient of this file");
    expect(store.getState().track!.id).toBe("/m/playing.mp3");
  });
});

describe("conversion", () => {
  it.each([
    ["/home/ana/Music/song.flac", "/home/ana/Music/song.wxk"],
    ["a.b/c", "a.b/c.wxk"],
    ["C:\\Music\\a.b\\track", "C:\\Music\\a.b\\track.wxk"],
    [".hidden", ".wxk"],
    ["x.tar.gz", "x.tar.wxk"],
    ["trailing.", "trailing..wxk"],
    ["/m/already.wxk", "/m/already.wxk"],
  ])("the output of %s is %s", (input, output) => {
    expect(wxkOutputPath(input)).toBe(output);
  });

  it("sends only rows with a key that is not blank, exactly as typed", () => {
    const rows = [
      { wallet: "ana", pubkey: " ab12 " },
      { wallet: "bo", pubkey: "   " },
      { wallet: "", pubkey: "\n" },
      { wallet: "", pubkey: "cd34" },
    ];
    expect(usedRecipients(rows)).toEqual([rows[0], rows[3]]);
  });

  it("seals gated with recipients and open without, beside the input", async () => {
    bridge.on("cmd_convert_to_wxk", (args) => args.output);
    bridge.on("cmd_convert_to_wxk_wallet", (args) => args.output);
    const store = createAppStore();
    const recipients = [{ wallet: "ana", pubkey: "ab" }];
    expect(await store.getState().convertToWxk("/m/a.mp3", [], "320")).toBe("/m/a.wxk");
    expect(await store.getState().convertToWxk("/m/b.wav", recipients, "original")).toBe("/m/b.wxk");
    expect(bridge.calls.map((c) => [c.name, c.args])).toEqual([
      ["cmd_convert_to_wxk", { input: "/m/a.mp3", output: "/m/a.wxk", quality: "320" }],
      ["cmd_convert_to_wxk_wallet", { input: "/m/b.wav", output: "/m/b.wxk", recipients, quality: "original" }],
    ]);
  });
});

describe("a conversion in the store", () => {
  it("runs on after its starter is gone, refuses a second start meanwhile, then holds its outcome", async () => {
    let finish: (items: unknown) => void = () => {};
    bridge.on("cmd_pick_folder", () => "/music");
    bridge.on("cmd_convert_folder", () => new Promise((resolve) => (finish = resolve)));
    bridge.on("cmd_convert_to_wxk", (args) => args.output);
    const store = createAppStore();
    const folder = store.getState().runFolderConversion("128");
    await settle();
    expect(store.getState().conversion).toEqual({ running: true, outcome: null });

    await store.getState().runConversion("/m/a.mp3", [], "original");
    await store.getState().runFolderConversion("128");
    expect(bridge.names()).toEqual(["cmd_pick_folder", "cmd_convert_folder"]);

    finish([{ input: "a", output: "a.wxk", error: null }, { input: "b", output: "", error: "bad" }, { input: "c", output: "c.wxk", error: null }]);
    await folder;
    expect(store.getState().conversion).toEqual({ running: false, outcome: { kind: "folderDone", ok: 2, folder: "/music" } });
  });

  it("words a gated file by the keys sent, and a failure by the back end's text", async () => {
    bridge.on("cmd_convert_to_wxk_wallet", (args) => args.output);
    const store = createAppStore();
    await store.getState().runConversion("/m/b.wav", [{ wallet: "a", pubkey: "ab" }, { wallet: "b", pubkey: " " }], "original");
    expect(store.getState().conversion.outcome).toEqual({ kind: "savedGated", n: 1, out: "/m/b.wxk" });

    bridge.on("cmd_convert_to_wxk_wallet", () => Promise.reject("public key must be 32 bytes"));
    await store.getState().runConversion("/m/b.wav", [{ wallet: "a", pubkey: "ab" }], "original");
    expect(store.getState().conversion).toEqual({ running: false, outcome: { kind: "failed", error: "public key must be 32 bytes" } });
  });
});
