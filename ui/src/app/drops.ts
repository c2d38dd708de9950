// Files dropped on the main window: a container opens through the container flow; audio files
// become the queue (tags read first) and the first one plays.
import { invoke } from "../bridge";
import { errorText } from "../i18n";
import { isWxkPath, playerStore, type PlayerStore } from "../store/player";
import { trackFromTags } from "../store/track";

export const DROP_EXTENSIONS = ["mp3", "flac", "wav", "ogg", "m4a", "aac"];

/** The text after the last "." of the whole path, lower-cased; a path without a dot is itself. */
export function dropExtension(path: string): string {
  return path.slice(path.lastIndexOf(".") + 1).toLowerCase();
}

export async function handleDroppedPaths(paths: readonly string[], store: PlayerStore = playerStore): Promise<void> {
  const container = paths.find(isWxkPath);
  if (container !== undefined) {
    await store.getState().openWxkFile(container);
    return;
  }
  const kept = paths.filter((p) => DROP_EXTENSIONS.includes(dropExtension(p)));
  if (kept.length === 0) return;
  const tracks = await Promise.all(
    kept.map(async (path) => trackFromTags(path, await invoke("cmd_read_metadata", { path }).catch(() => null))),
  );
  await store.getState().setQueue(tracks, 0);
  store.getState().setPlaying(true);
  try {
    await invoke("cmd_play_file", { path: kept[0]! });
  } catch (error) {
    console.error("local playback failed", errorText(error));
  }
}
