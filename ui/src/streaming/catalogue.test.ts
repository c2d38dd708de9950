import { afterEach, describe, expect, it } from "vitest";
import type { StreamingTrack } from "../bridge";
import { artworkAddress, groupedCode, setServiceOrigin, toStreamTrack } from "./catalogue";

afterEach(() => setServiceOrigin(null));

describe("artworkAddress", () => {
  it.each([
    { artwork: "/art/1.jpg", origin: "https://svc.test", address: "https://svc.test/art/1.jpg" },
    { artwork: "/art/1.jpg", origin: "https://svc.test//", address: "https://svc.test/art/1.jpg" },
    { artwork: "https://img.test/a.png", origin: "https://svc.test", address: "https://img.test/a.png" },
    { artwork: "http://127.0.0.1:9/a.png", origin: "https://svc.test", address: "http://127.0.0.1:9/a.png" },
    { artwork: "", origin: "https://svc.test", address: null },
    { artwork: null, origin: "https://svc.test", address: null },
    { artwork: undefined, origin: "https://svc.test", address: null },
    { artwork: "/art/1.jpg", origin: null, address: null },
    { artwork: "https://img.test/a.png", origin: null, address: "https://img.test/a.png" },
  ])("$artwork against $origin", ({ artwork, origin, address }) => {
    expect(artworkAddress(artwork, origin)).toBe(address);
  });

  it.each([
    { told: "http://127.0.0.1:41234", address: "http://127.0.0.1:41234/a.png" },
    { told: "", address: null },
    { told: undefined, address: null },
  ])("completes against the origin the back end told ($told) by default", ({ told, address }) => {
    expect(artworkAddress("/a.png")).toBeNull();
    setServiceOrigin(told);
    expect(artworkAddress("/a.png")).toBe(address);
  });
});

it("a catalogue record becomes a stream track with its completed artwork", () => {
  setServiceOrigin("https://svc.test");
  const record: StreamingTrack = {
    track_id: "t-1", title: "Song", artist: "Band", album: "LP", duration_seconds: 0,
    stream_url: "https://cdn.test/1.mp3", artwork_url: "/art/1.jpg", age_rating: "E",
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
