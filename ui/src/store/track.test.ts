import { describe, expect, it } from "vitest";
import { containerTrack, fileStem, trackFromLibrary, withContainerTags } from "./track";

it.each([
  ["/a/b/song.mp3", "song"],
  ["C:\\Music\\a.b\\track", "track"],
  ["/x/.hidden", ".hidden"],
  ["/x/a.b.c", "a.b"],
  ["plain", "plain"],
])("fileStem(%s) = %s", (path, stem) => expect(fileStem(path)).toBe(stem));

describe("tracks from back-end records", () => {
  it("a scan record without a duration has 0 and no artwork", () => {
    expect(trackFromLibrary({ path: "/m/a.flac", title: "A", artist: "B", album: "C", duration_seconds: null })).toEqual({
      id: "/m/a.flac",
      title: "A",
      artist: "B",
      album: "C",
      durationSec: 0,
      artworkUrl: null,
      source: "local",
    });
  });

  it("a container's tags replace only what they have", () => {
    const shown = containerTrack("/x/Night Swim.wxk");
    expect(shown).toMatchObject({ title: "Night Swim", artist: "DuziVozid", durationSec: 0, artworkUrl: null });
    const none = { title: "", artist: null, album: null, duration_seconds: 0, artwork_data_url: "", lyrics: null };
    expect(withContainerTags(shown, none)).toEqual(shown);
    const all = { title: "T", artist: "A", album: "L", duration_seconds: 12.5, artwork_data_url: "data:x", lyrics: "la" };
    expect(withContainerTags(shown, all)).toEqual({ ...shown, title: "T", artist: "A", album: "L", durationSec: 12.5, artworkUrl: "data:x" });
  });
});
