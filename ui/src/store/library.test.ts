import { describe, expect, it } from "vitest";
import { filterLibrary } from "./library";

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
});
