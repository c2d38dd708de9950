import { describe, expect, it } from "vitest";
import type { StreamingTrack } from "../bridge";
import { artworkAddress, groupedCode, SERVICE_ORIGIN, toStreamTrack } from "./catalogue";

describe("artworkAddress", () => {
  it.each([
    { artwork: "/art/1.jpg", origin: "https://svc.test", address: "https://svc.test/art/1.jpg" },
    { artwork: "/art/1.jpg", origin: "https://svc.test//", address: "https://svc.test/art/1.jpg" },
    { artwork: "https://img.test/a.png", origin: "https://svc.test", address: "https://img.test/a.png" },
    { artwork: "http://127.0.0.1:9/a.png", origin: "https://svc.test", address: "http://127.0.0.1:9/a.png" },
    { artwork: "", origin: "https://svc.test", address: null },
    { artwork: null, origin: "https://svc.test", address: null },
    { artwork: undefined, origin: "https://svc.test", address: null },
  ])("$artwork against $origin", ({ artwork, origin, address }) => {
    expect(artworkAddress(artwork, origin)).toBe(address);
  });

  it("completes against the service's origin by default", () => {
    expect(artworkAddress("/a.png")).toBe(`${SERVICE_ORIGIN}/a.png`);
  });
});

it("a catalogue record becomes a stream track with its completed artwork", () => {
  const record: StreamingTrack = {
    track_id: "t-1", title: "Song", artist: "Band", album: "LP", duration_seconds: 0,
    stream_url: "https://cdn.test/1.mp3", artwork_url: "/art/1.jpg", age_rating: "E",
  };
  expect(toStreamTrack(record)).toEqual({
    id: "t-1", title: "Song", artist: "Band", album: "LP", durationSec: 0,
    artworkUrl: `${SERVICE_ORIGIN}/art/1.jpg`, source: "stream",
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
