// Tracks for store tests: a local file with a 200 s duration unless a test says otherwise.
import type { Track } from "../store/track";

export const track = (id: string, extra: Partial<Track> = {}): Track => ({
  id,
  title: id,
  artist: "Artist",
  album: "",
  durationSec: 200,
  artworkUrl: null,
  source: "local",
  ...extra,
});

export const queueOf = (n: number) => Array.from({ length: n }, (_, i) => track(`/music/${i}.mp3`));
