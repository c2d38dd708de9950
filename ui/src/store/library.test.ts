import { beforeEach, describe, expect, it, vi } from "vitest";
import type { LibraryTrack } from "../bridge";
import { installFakeBridge, settle, type FakeBridge } from "../test/fakeBridge";
import { filterLibrary } from "./library";
import { createAppStore } from "./appStore";

vi.mock("node-vibrant/browser", () => import("../test/instantPalette"));

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
  bridge.on("cmd_play_file", () => null);
});

describe("Local Files filter", () => {
  const rows = [
    { path: "/a", title: "Rock Anthem", artist: "X", album: "", duration_seconds: 1 },
    { path: "/b", title: "Calm", artist: "Soft Rock Hits", album: "", duration_seconds: 1 },
    { path: "/c", title: "Jazz", artist: "Y", album: "  a side", duration_seconds: 1 },
  ];
  it.each([
    ["rock", ["/a", "/b"]],
    ["   ", ["/a", "/b", "/c"]],
    ["  a", ["/c"]],
    ["", ["/a", "/b", "/c"]],
  ])("%j shows %j", (filter, paths) => expect(filterLibrary(rows, filter).map((r) => r.path)).toEqual(paths));

  it("a blank filter or one that keeps every record gives the list itself; a new list is searched afresh", () => {
    expect(filterLibrary(rows, "A")).toBe(rows);
    expect(filterLibrary(rows, "  ")).toBe(rows);
    const renamed = rows.map((r) => ({ ...r, title: r.title.replace("Rock", "Folk") }));
    expect(filterLibrary(renamed, "rock").map((r) => r.path)).toEqual(["/b"]);
    expect(filterLibrary(rows, "rock").map((r) => r.path)).toEqual(["/a", "/b"]);
  });
});

describe("folder and rows", () => {
  const scan: LibraryTrack[] = [
    { path: "/m/a.flac", title: "A", artist: "X", album: "", duration_seconds: 61 },
    { path: "/m/b.mp3", title: "B", artist: "X", album: "", duration_seconds: null },
    { path: "/m/sealed.wxk", title: "S", artist: "", album: "", duration_seconds: 0 },
  ];
  const tags = { title: "B (tagged)", artist: "Y", album: "Z", duration_seconds: 99, artwork_data_url: "data:image/png;base64,AA", lyrics: "la" };

  it("a cancelled folder dialog scans nothing; a chosen folder is scanned", async () => {
    bridge.on("cmd_pick_folder", () => null);
    bridge.on("cmd_scan_folder", () => scan);
    const store = createAppStore();
    await store.getState().chooseFolder();
    bridge.on("cmd_pick_folder", () => "/m");
    await store.getState().chooseFolder();
    expect(bridge.calls.map((c) => [c.name, c.args])).toEqual([
      ["cmd_pick_folder", {}],
      ["cmd_pick_folder", {}],
      ["cmd_scan_folder", { folder: "/m" }],
    ]);
    expect(store.getState()).toMatchObject({ localFolder: "/m", localTracks: scan, localScan: "idle" });
  });

  it("a scan that answers after a newer one has started is dropped, its failure too", async () => {
    const answers = new Map<string, (tracks: LibraryTrack[] | Error) => void>();
    bridge.on("cmd_scan_folder", ({ folder }) =>
      new Promise((resolve, reject) =>
        answers.set(folder as string, (answer) => (answer instanceof Error ? reject(answer) : resolve(answer))),
      ),
    );
    const store = createAppStore();
    const large = store.getState().scanLocalFolder("/large");
    const small = store.getState().scanLocalFolder("/m");
    answers.get("/m")!(scan);
    await small;
    answers.get("/large")!([{ path: "/large/z.mp3", title: "Z", artist: "", album: "", duration_seconds: 1 }]);
    await large;
    expect(store.getState()).toMatchObject({ localFolder: "/m", localTracks: scan, localScan: "idle", localError: null });

    const failing = store.getState().scanLocalFolder("/gone");
    const last = store.getState().scanLocalFolder("/m");
    answers.get("/m")!(scan);
    await last;
    answers.get("/gone")!(new Error("No such file or directory (os error 2)"));
    await failing;
    expect(store.getState()).toMatchObject({ localFolder: "/m", localTracks: scan, localScan: "idle", localError: null });
  });

  it("a row plays with the list as the queue, then takes its artwork and lyrics from the tags", async () => {
    bridge.on("cmd_read_metadata", () => tags);
    const store = createAppStore();
    await store.getState().playFromLibrary(scan, 1);
    expect(bridge.calls.map((c) => [c.name, c.args])).toEqual([
      ["cmd_play_file", { path: "/m/b.mp3" }],
      ["cmd_read_metadata", { path: "/m/b.mp3" }],
    ]);
    expect(store.getState().queue.map((t) => t.id)).toEqual(scan.map((r) => r.path));
    // Only the artwork comes from the tags; the row's own texts stay.
    expect(store.getState()).toMatchObject({
      isPlaying: true,
      trackLyrics: "la",
      track: { id: "/m/b.mp3", title: "B", durationSec: 0, artworkUrl: tags.artwork_data_url },
    });
  });

  it("a row that does not play reads no tags; a container row goes through the container flow", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    bridge.on("cmd_play_file", () => Promise.reject("no such file"));
    bridge.on("cmd_inspect_wxk", () => ({ open: false }));
    const store = createAppStore();
    await store.getState().playFromLibrary(scan, 0);
    expect(store.getState().isPlaying).toBe(false);
    await store.getState().playFromLibrary(scan, 2);
    expect(bridge.names()).toEqual(["cmd_play_file", "cmd_inspect_wxk"]);
    expect(store.getState()).toMatchObject({ pendingWxk: "/m/sealed.wxk", track: { id: "/m/a.flac" } });
    error.mockRestore();
  });
});

describe("the tags of the track reached", () => {
  const files = ["/m/one.mp3", "/m/two.mp3"];
  const tagsOf: Record<string, { artwork_data_url: string | null; lyrics: string | null }> = {
    "/m/one.mp3": { artwork_data_url: "data:image/png;base64,T05F", lyrics: "[00:01.00]one" },
    "/m/two.mp3": { artwork_data_url: "data:image/png;base64,VFdP", lyrics: "[00:01.00]two" },
  };
  const rows: LibraryTrack[] = files.map((path) => ({ path, title: path, artist: "X", album: "", duration_seconds: 60 }));

  beforeEach(() => {
    bridge.on("cmd_read_metadata", ({ path }) => ({ title: null, artist: null, album: null, duration_seconds: null, ...tagsOf[path as string]! }));
  });

  type Store = ReturnType<typeof createAppStore>;
  const atSecond = (s: Store) => s.setState({ positionSec: 1 });
  it.each<{ name: string; reach: (s: Store) => Promise<void>; shown: string }>([
    { name: "a list row", reach: (s) => s.getState().playFromLibrary(rows, 1), shown: "/m/two.mp3" },
    { name: "next", reach: async (s) => { await s.getState().playFromLibrary(rows, 0); await s.getState().next(); }, shown: "/m/two.mp3" },
    { name: "previous", reach: async (s) => { await s.getState().playFromLibrary(rows, 1); atSecond(s); await s.getState().prev(); }, shown: "/m/one.mp3" },
    { name: "the end of a track", reach: async (s) => { await s.getState().playFromLibrary(rows, 0); await s.getState().handleTrackEnded(); }, shown: "/m/two.mp3" },
  ])("$name shows that file's cover and lyrics", async ({ reach, shown }) => {
    const store = createAppStore();
    await reach(store);
    expect(store.getState()).toMatchObject({
      track: { id: shown, artworkUrl: tagsOf[shown]!.artwork_data_url },
      trackLyrics: tagsOf[shown]!.lyrics,
    });
  });

  it("embedded lyrics show for a file without a cover", async () => {
    tagsOf["/m/one.mp3"] = { artwork_data_url: null, lyrics: "plain words" };
    const store = createAppStore();
    await store.getState().playFromLibrary(rows, 0);
    expect(store.getState()).toMatchObject({ track: { id: "/m/one.mp3", artworkUrl: null }, trackLyrics: "plain words" });
  });

  it("tags answered after the listener moved on stay off the new track", async () => {
    let answerFirst: (value: unknown) => void = () => {};
    bridge.on("cmd_read_metadata", ({ path }) =>
      path === "/m/one.mp3" ? new Promise((resolve) => (answerFirst = resolve)) : { ...tagsOf["/m/two.mp3"]!, title: null, artist: null, album: null, duration_seconds: null },
    );
    const store = createAppStore();
    const first = store.getState().playFromLibrary(rows, 0);
    await settle();
    await store.getState().next();
    answerFirst({ title: null, artist: null, album: null, duration_seconds: null, artwork_data_url: "data:image/png;base64,TEFURQ==", lyrics: "late" });
    await first;
    expect(store.getState()).toMatchObject({ track: { id: "/m/two.mp3", artworkUrl: tagsOf["/m/two.mp3"]!.artwork_data_url }, trackLyrics: "[00:01.00]two" });
  });
});
