import { beforeEach, describe, expect, it } from "vitest";
import { createAppStore } from "../store/appStore";
import { installFakeBridge, type FakeBridge } from "../test/fakeBridge";
import { track } from "../test/tracks";

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});

describe("lyrics search", () => {
  it.each([
    { name: "a synced answer replaces what is shown", answer: { synced: "[00:01.00] s", plain: "p" }, shown: "old", result: "[00:01.00] s" },
    { name: "a plain answer fills a gap", answer: { synced: null, plain: "p" }, shown: null, result: "p" },
    { name: "a plain answer keeps what is shown", answer: { synced: null, plain: "p" }, shown: "old", result: "old" },
    { name: "no answer keeps what is shown", answer: { synced: "", plain: null }, shown: "old", result: "old" },
  ])("$name", async ({ answer, shown, result }) => {
    bridge.on("cmd_fetch_synced_lyrics", () => answer);
    const store = createAppStore();
    await store.getState().setTrack(track("/m/a.mp3", { title: "A", artist: "B", durationSec: 61 }));
    store.getState().setTrackLyrics(shown);
    await store.getState().searchLyrics();
    expect(store.getState().trackLyrics).toBe(result);
    expect(bridge.calls[0]!.args).toEqual({ title: "A", artist: "B", album: null, durationSeconds: 61 });
  });

  it("an answer for a track the user left is dropped", async () => {
    let answer: (value: unknown) => void = () => {};
    bridge.on("cmd_fetch_synced_lyrics", () => new Promise((resolve) => (answer = resolve)));
    const store = createAppStore();
    await store.getState().setTrack(track("/m/a.mp3"));
    const search = store.getState().searchLyrics();
    await store.getState().setTrack(track("/m/b.mp3"));
    answer({ synced: "[00:01.00] late", plain: null });
    await search;
    expect(store.getState().trackLyrics).toBeNull();
  });
});
