import { beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../test/fakeBridge";
import { createAppStore } from "../store/appStore";
import { track } from "../test/tracks";

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});

it.each([
  { name: "no sign-in needed", required: () => false, token: undefined, state: "ok", calls: ["cmd_auth_required"] },
  { name: "a saved token", required: () => true, token: "eyJ.token", state: "ok", calls: ["cmd_auth_required", "cmd_current_jwt"] },
  { name: "no token", required: () => true, token: null, state: "needs-pair", calls: ["cmd_auth_required", "cmd_current_jwt"] },
  { name: "a failed check", required: () => Promise.reject("boom"), token: undefined, state: "needs-pair", calls: ["cmd_auth_required"] },
])("sign-in with $name is $state", async ({ required, token, state, calls }) => {
  bridge.on("cmd_auth_required", required);
  if (token !== undefined) bridge.on("cmd_current_jwt", () => token);
  expect(await createAppStore().getState().checkSignIn()).toBe(state);
  expect(bridge.names()).toEqual(calls);
});

const record = (id: string) => ({
  track_id: id, title: id, artist: "Band", album: "LP", duration_seconds: 100,
  stream_url: `https://cdn.test/${id}.mp3`, artwork_url: null, age_rating: "E",
});

it("a selection is the radio's answer as it came, asked with every genre or the chosen one", async () => {
  bridge.on("cmd_random_radio", () => [record("a")]);
  const store = createAppStore();
  expect(await store.getState().randomCatalogue([])).toEqual([record("a")]);
  await store.getState().randomCatalogue(["rock"]);
  expect(bridge.calls).toEqual([
    { name: "cmd_random_radio", args: { genres: [], excludeExplicit: false } },
    { name: "cmd_random_radio", args: { genres: ["rock"], excludeExplicit: false } },
  ]);
});

describe("playing catalogue records", () => {
  beforeEach(() => {
    bridge.on("cmd_current_jwt", () => "jwt-1");
    bridge.on("cmd_play_stream", () => null);
    bridge.on("cmd_track_stream_url", ({ trackId }) => `https://fresh.test/${String(trackId)}`);
  });

  it("plays the listing's address first and asks a fresh one for the next entry", async () => {
    const store = createAppStore();
    await store.getState().playCatalogue([record("a"), record("b"), record("c")], 1);
    expect(store.getState()).toMatchObject({ queueIndex: 1, isPlaying: true, track: { id: "b", source: "stream" } });
    expect(store.getState().queue.map((t) => t.id)).toEqual(["a", "b", "c"]);
    expect(bridge.calls.at(-1)).toEqual({ name: "cmd_play_stream", args: { url: "https://cdn.test/b.mp3", trackId: "b", authBearer: "jwt-1" } });
    expect(bridge.names()).not.toContain("cmd_track_stream_url");

    await store.getState().next();
    expect(bridge.calls.slice(-3)).toEqual([
      { name: "cmd_track_stream_url", args: { trackId: "c" } },
      { name: "cmd_current_jwt", args: {} },
      { name: "cmd_play_stream", args: { url: "https://fresh.test/c", trackId: "c", authBearer: "jwt-1" } },
    ]);
  });

  it("sends a null bearer without a session and hands a failure to the caller", async () => {
    bridge.on("cmd_current_jwt", () => null);
    bridge.on("cmd_play_stream", () => Promise.reject("AUTH_EXPIRED"));
    const store = createAppStore();
    await expect(store.getState().playCatalogue([record("a")], 0)).rejects.toBe("AUTH_EXPIRED");
    expect(bridge.calls.at(-1)?.args).toMatchObject({ authBearer: null });
    expect(store.getState()).toMatchObject({ queueIndex: 0, isPlaying: false });
  });
});

describe("playFromList", () => {
  const list = [track("/m/a.mp3"), track("t-2", { source: "stream" }), track("/m/Sealed.WXK")];

  it.each([
    { index: 0, calls: ["cmd_play_file"], args: { path: "/m/a.mp3" } },
    { index: 1, calls: ["cmd_track_stream_url", "cmd_current_jwt", "cmd_play_stream"], args: { url: "https://fresh.test/t-2", trackId: "t-2", authBearer: null } },
    { index: 2, calls: ["cmd_inspect_wxk"], args: { path: "/m/Sealed.WXK" } },
  ])("entry $index plays with the whole list as the queue", async ({ index, calls, args }) => {
    bridge.on("cmd_play_file", () => null);
    bridge.on("cmd_track_stream_url", ({ trackId }) => `https://fresh.test/${String(trackId)}`);
    bridge.on("cmd_current_jwt", () => null);
    bridge.on("cmd_play_stream", () => null);
    bridge.on("cmd_inspect_wxk", () => Promise.reject("not a container"));
    const store = createAppStore();
    vi.spyOn(console, "error").mockImplementation(() => {});
    await store.getState().playFromList(list[index]!, list, index);
    expect(store.getState().queue).toEqual(list);
    expect(store.getState().queueIndex).toBe(index);
    expect(bridge.names().filter((n) => n !== "cmd_read_metadata")).toEqual(calls);
    expect(bridge.calls.find((c) => c.name === calls.at(-1))?.args).toEqual(args);
    if (index < 2) expect(store.getState().isPlaying).toBe(true);
  });

  it("a failure goes to the console only", async () => {
    bridge.on("cmd_play_file", () => Promise.reject("no such file"));
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const store = createAppStore();
    await store.getState().playFromList(list[0]!, list, 0);
    expect(logged).toHaveBeenCalledWith("liked playback failed", "no such file");
    expect(store.getState().isPlaying).toBe(false);
  });
});
