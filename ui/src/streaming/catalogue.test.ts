import { expect, it } from "vitest";
import type { StreamingTrack } from "../bridge";
import { artworkAddress, groupedCode, toStreamTrack } from "./catalogue";

it.each([
  { artwork: "https://img.test/a.png", address: "https://img.test/a.png" }, // absolute
  { artwork: "http://127.0.0.1:9/art/1.jpg", address: "http://127.0.0.1:9/art/1.jpg" },
  { artwork: "HTTPS://img.example/u.jpg", address: "HTTPS://img.example/u.jpg" }, // upper-case scheme
  { artwork: "art/2.jpg", address: null }, // relative
  { artwork: "http-art/2.jpg", address: null }, // relative, whatever it starts with
  { artwork: "/art/1.jpg", address: null }, // root-relative
  { artwork: "//other.example/x.jpg", address: null }, // scheme-relative
  { artwork: "data:image/png;base64,iVBORw0KGgo=", address: null },
  { artwork: "javascript:alert(1)", address: null },
  { artwork: "", address: null },
  { artwork: null, address: null },
  { artwork: undefined, address: null },
])("artwork $artwork is drawn from $address", ({ artwork, address }) => {
  expect(artworkAddress(artwork)).toBe(address);
});

it("a catalogue record becomes a stream track with its completed artwork", () => {
  const record: StreamingTrack = {
    track_id: "t-1", title: "Song", artist: "Band", album: "LP", duration_seconds: 0,
    stream_url: "https://cdn.test/1.mp3", artwork_url: "https://svc.test/art/1.jpg", age_rating: "E",
  };
  expect(toStreamTrack(record)).toEqual({
    id: "t-1", title: "Song", artist: "Band", album: "LP", durationSec: 0,
    artworkUrl: "https://svc.test/art/1.jpg", source: "stream",
  });
});

it.each([
  ["ABCD1234", "ABCD-1234"],
  ["ABCD1234XY", "ABCD-1234-XY"],
  ["AB", "AB"],
  ["", ""],
])("code %s shows as %s", (code, shown) => {
  expect(groupedCode(code)).toBe(shown);
});
