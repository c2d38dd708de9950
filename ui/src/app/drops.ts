// Files dropped on the main window: a container opens through the container flow; audio files
// become the queue (tags read first) and the first one plays.
import { invoke, type TrackMetadata } from "../bridge";
import { errorText } from "../i18n";
import { nonEmptyText } from "../lib/format";
import { playerStore, type PlayerStore } from "../store/player";
import { isWxkPath, trackFromTags } from "../store/track";

export const DROP_EXTENSIONS = ["mp3", "flac", "wav", "ogg", "m4a", "aac"];

/** The text after the last "." of the whole path, lower-cased; a path without a dot is itself. */
export function dropExtension(path: string): string {
  return path.slice(path.lastIndexOf(".") + 1).toLowerCase();
}

const readTags = (path: string): Promise<TrackMetadata | null> =>
  invoke("cmd_read_metadata", { path }).catch(() => null);

export async function handleDroppedPaths(paths: readonly string[], store: PlayerStore = playerStore): Promise<void> {
  const container = paths.find(isWxkPath);
  if (container !== undefined) {
    await store.getState().openWxkFile(container);
    return;
  }
  const kept = paths.filter((p) => DROP_EXTENSIONS.includes(dropExtension(p)));
  if (kept.length === 0) return;
  // Every file's tags are read once, here, all at the same time: the queue carries their titles,
  // durations and covers, and the first file's lyrics show as it starts, so nothing reads them
  // again around its play command.
  const tags = await Promise.all(kept.map(readTags));
  await store.getState().setQueue(kept.map((path, i) => trackFromTags(path, tags[i] ?? null)), 0);
  const lyrics = tags[0]?.lyrics;
  if (nonEmptyText(lyrics)) store.getState().setTrackLyrics(lyrics);
  try {
    await invoke("cmd_play_file", { path: kept[0]! });
  } catch (error) {
    console.error("local playback failed", errorText(error));
    return;
  }
  store.setState({ isPlaying: true, positionSec: 0 });
}
