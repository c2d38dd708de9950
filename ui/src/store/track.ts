// The track the player shows and queues, and the one place that builds it from what the back end
// answers: a library scan record, a file's tags, or a container and its tags.
import type { LibraryTrack, TrackMetadata } from "../bridge";
import { nonEmptyText } from "../lib/format";

export interface Track {
  /** A local file's absolute path, or a catalogue track id. */
  id: string;
  title: string;
  artist: string;
  album: string;
  durationSec: number;
  artworkUrl: string | null;
  source: "local" | "stream";
}

/** The artist shown for a container until its tags name one. */
export const CONTAINER_ARTIST = "DuziVozid";

/** The last path component without its last extension (".hidden" keeps its name). */
export function fileStem(path: string): string {
  const parts = path.split(/[/\\]/);
  const name = parts[parts.length - 1] ?? "";
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}

/** A row of a folder scan; the scan reads no artwork. */
export function trackFromLibrary(record: LibraryTrack): Track {
  return {
    id: record.path,
    title: record.title,
    artist: record.artist,
    album: record.album,
    durationSec: record.duration_seconds ?? 0,
    artworkUrl: null,
    source: "local",
  };
}

/** An audio file from its tags; without tags (or a tag) it falls back to its file name. */
export function trackFromTags(path: string, tags: TrackMetadata | null): Track {
  return {
    id: path,
    title: nonEmptyText(tags?.title) ? tags.title : fileStem(path),
    artist: nonEmptyText(tags?.artist) ? tags.artist : "Local file",
    album: nonEmptyText(tags?.album) ? tags.album : "",
    durationSec: typeof tags?.duration_seconds === "number" ? tags.duration_seconds : 0,
    artworkUrl: tags?.artwork_data_url ?? null,
    source: "local",
  };
}

/** A container as it starts playing, before its tags are read. */
export function containerTrack(path: string): Track {
  return {
    id: path,
    title: fileStem(path),
    artist: CONTAINER_ARTIST,
    album: "",
    durationSec: 0,
    artworkUrl: null,
    source: "local",
  };
}

/** A container's track with the tags it has; an empty tag (or a zero duration) keeps what is shown. */
export function withContainerTags(current: Track, tags: TrackMetadata): Track {
  return {
    ...current,
    title: nonEmptyText(tags.title) ? tags.title : current.title,
    artist: nonEmptyText(tags.artist) ? tags.artist : current.artist,
    album: nonEmptyText(tags.album) ? tags.album : current.album,
    durationSec: typeof tags.duration_seconds === "number" && tags.duration_seconds !== 0 ? tags.duration_seconds : current.durationSec,
    artworkUrl: nonEmptyText(tags.artwork_data_url) ? tags.artwork_data_url : current.artworkUrl,
  };
}
