import { beforeEach, describe, expect, it, vi } from "vitest";
import { createAppStore, type Track } from "../store/appStore";
import { installFakeBridge, type FakeBridge } from "../test/fakeBridge";
import { dropExtension, handleDroppedPaths } from "./drops";

vi.mock("node-vibrant/browser", () => import("../test/instantPalette"));

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
  bridge.on("cmd_play_file", () => null);
});

describe("dropped files", () => {
  it("a container named in capitals wins over audio files and opens alone", async () => {
    bridge.on("cmd_inspect_wxk", () => ({ open: true }));
    bridge.on("cmd_play_wxk", () => null);
    bridge.on("cmd_wxk_metadata", () => ({}));
    const store = createAppStore();
    await handleDroppedPaths(["/m/a.mp3", "/m/Sealed.WXK", "/m/b.mp3", "/m/other.wxk"], store);
    expect(bridge.calls.map((c) => [c.name, c.args.path])).toEqual([
      ["cmd_inspect_wxk", "/m/Sealed.WXK"],
      ["cmd_play_wxk", "/m/Sealed.WXK"],
      ["cmd_wxk_metadata", "/m/Sealed.WXK"],
    ]);
    expect(store.getState().queue).toEqual([]);
  });

  it("keeps only accepted extensions (any case), reads each file's tags once, queues and plays the first", async () => {
    bridge.on("cmd_read_metadata", ({ path }) =>
      path === "/m/song.MP3"
        ? { title: "Song", artist: "Band", album: "LP", duration_seconds: 61, artwork_data_url: "data:image/png;base64,AA", lyrics: "[00:01.00]la" }
        : Promise.reject("read failed"),
    );
    const store = createAppStore();
    await handleDroppedPaths(["/m/notes.txt", "/m/song.MP3", "/m/Untagged Track.flac", "/m/folder"], store);
    const expected: Track[] = [
      { id: "/m/song.MP3", title: "Song", artist: "Band", album: "LP", durationSec: 61, artworkUrl: "data:image/png;base64,AA", source: "local" },
      { id: "/m/Untagged Track.flac", title: "Untagged Track", artist: "Local file", album: "", durationSec: 0, artworkUrl: null, source: "local" },
    ];
    expect(store.getState()).toMatchObject({ queue: expected, queueIndex: 0, isPlaying: true, track: expected[0], trackLyrics: "[00:01.00]la" });
    expect(bridge.calls.map((c) => [c.name, c.args.path])).toEqual([
      ["cmd_read_metadata", "/m/song.MP3"],
      ["cmd_read_metadata", "/m/Untagged Track.flac"],
      ["cmd_play_file", "/m/song.MP3"],
    ]);
  });

  it("a file that does not start leaves the queue shown but not playing", async () => {
    bridge.on("cmd_read_metadata", () => Promise.reject("no tags"));
    bridge.on("cmd_play_file", () => Promise.reject("decoder failed"));
    const store = createAppStore();
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    await handleDroppedPaths(["/m/a.ogg"], store);
    expect(store.getState()).toMatchObject({ queue: [{ id: "/m/a.ogg", title: "a" }], isPlaying: false });
    expect(logged).toHaveBeenCalledWith("local playback failed", "decoder failed");
    logged.mockRestore();
  });

  it("nothing playable does nothing", async () => {
    const store = createAppStore();
    await handleDroppedPaths(["/m/readme.txt", "/m/noext"], store);
    expect(bridge.calls).toEqual([]);
    expect(dropExtension("/m/noext")).toBe("/m/noext");
    expect(dropExtension("/dir.v2/file")).toBe("v2/file");
  });
});
