// The listening session of this view (the current track and the queue), kept in the view's session
// storage, which outlives the page's own process: when that process ends, the shell loads the page
// again, and the new page takes the session up where the back end still plays it.
import type { Track } from "./track";

const KEY = "vevozodid.session";

export interface SavedSession {
  track: Track;
  queue: Track[];
  queueIndex: number;
}

// Artwork read from the tags is a data URL: it stays out of storage and comes back with the tags.
const stored = (track: Track): Track => (track.artworkUrl?.startsWith("data:") ? { ...track, artworkUrl: null } : track);

export function saveSession(track: Track | null, queue: Track[], queueIndex: number): void {
  try {
    if (track === null) window.sessionStorage.removeItem(KEY);
    else window.sessionStorage.setItem(KEY, JSON.stringify({ track: stored(track), queue: queue.map(stored), queueIndex }));
  } catch {
    // Without the storage the session lives in this page only.
  }
}

export const forgetSession = (): void => saveSession(null, [], 0);

export function hasSavedSession(): boolean {
  try {
    return window.sessionStorage.getItem(KEY) !== null;
  } catch {
    return false;
  }
}

const isTrack = (value: unknown): value is Track =>
  typeof value === "object" && value !== null && typeof (value as Track).id === "string" &&
  typeof (value as Track).title === "string";

export function readSession(): SavedSession | null {
  try {
    const saved: unknown = JSON.parse(window.sessionStorage.getItem(KEY) ?? "null");
    if (typeof saved !== "object" || saved === null) return null;
    const { track, queue, queueIndex } = saved as Partial<SavedSession>;
    if (!isTrack(track) || !Array.isArray(queue) || !queue.every(isTrack) || typeof queueIndex !== "number") return null;
    return { track, queue, queueIndex };
  } catch {
    return null;
  }
}
