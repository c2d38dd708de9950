// The page's one list of the files it takes, and the files dropped on the main window: a container
// opens through the container flow; audio files become the queue (tags read first) and the first
// one plays.
import type { AppStore } from "../store/appStore";

// The audio the back end decodes and converts (its list in src/metadata; a test keeps the two equal).
export const DROP_EXTENSIONS = ["mp3", "flac", "wav", "ogg", "m4a", "aac"];
export const CONTAINER_EXTENSION = "wxk";

/** The text after the last "." of the whole path, lower-cased; a path without a dot is itself. */
export function dropExtension(path: string): string {
  return path.slice(path.lastIndexOf(".") + 1).toLowerCase();
}

export function isWxkPath(path: string): boolean {
  return dropExtension(path) === CONTAINER_EXTENSION;
}

export async function handleDroppedPaths(paths: readonly string[], store: AppStore): Promise<void> {
  const container = paths.find(isWxkPath);
  if (container !== undefined) {
    await store.getState().openWxkFile(container);
    return;
  }
  await store.getState().playFiles(paths.filter((p) => DROP_EXTENSIONS.includes(dropExtension(p))));
}
