import { beforeEach, describe, expect, it } from "vitest";
import { track } from "../test/tracks";
import { LIKED_KEY, PLAYLISTS_KEY } from "./collection";
import { createAppStore } from "./appStore";

beforeEach(() => localStorage.clear());

describe("liked tracks and playlists in local storage", () => {
  it("survive a reload; data-URL artwork is not stored", () => {
    const first = createAppStore();
    first.getState().toggleLike(track("/a.mp3", { artworkUrl: "data:image/png;base64,AAAA" }));
    first.getState().toggleLike(track("t2", { source: "stream", artworkUrl: "https://img.example/t2.jpg" }));
    const id = first.getState().createPlaylist("  Road trip ");
    first.getState().addToPlaylist(id, track("/a.mp3", { artworkUrl: "data:image/png;base64,AAAA" }));
    first.getState().addToPlaylist(id, track("/a.mp3"));

    const reloaded = createAppStore();
    expect(reloaded.getState().liked.map((t) => [t.id, t.artworkUrl])).toEqual([
      ["t2", "https://img.example/t2.jpg"],
      ["/a.mp3", null],
    ]);
    expect(reloaded.getState().playlists).toEqual([{ id, name: "Road trip", tracks: [track("/a.mp3")] }]);
    // In memory the artwork stays until the page is reloaded.
    expect(first.getState().liked[1]!.artworkUrl).toBe("data:image/png;base64,AAAA");
  });

  it.each(["{}", "not json", '"text"', "null"])("a stored %s loads as empty and is overwritten", (stored) => {
    localStorage.setItem(LIKED_KEY, stored);
    localStorage.setItem(PLAYLISTS_KEY, stored);
    const store = createAppStore();
    expect(store.getState().liked).toEqual([]);
    expect(store.getState().playlists).toEqual([]);
    store.getState().toggleLike(track("/b.mp3"));
    expect(JSON.parse(localStorage.getItem(LIKED_KEY)!)).toEqual([track("/b.mp3")]);
  });

  it("toggleLike removes a liked id whatever its other fields; blank names become Untitled", () => {
    const store = createAppStore();
    store.getState().toggleLike(track("/a.mp3"));
    store.getState().toggleLike(track("/a.mp3", { title: "Other title" }));
    expect(store.getState().liked).toEqual([]);
    store.getState().createPlaylist("  ");
    expect(store.getState().playlists[0]!.name).toBe("Untitled");
  });
});
