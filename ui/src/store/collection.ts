// The listener's collection: liked tracks and playlists, kept in local storage.
import { readSetting, writeSetting } from "../lib/storage";
import type { SliceContext } from "./slice";
import type { Track } from "./track";

export interface Playlist {
  id: string;
  name: string;
  tracks: Track[];
}

export const LIKED_KEY = "vevozodid.liked";
export const PLAYLISTS_KEY = "vevozodid.playlists";

export interface CollectionSlice {
  liked: Track[];
  playlists: Playlist[];
  /** The track the add-to-playlist dialog is open for. */
  pendingPlaylistTrack: Track | null;

  toggleLike(track: Track): void;
  setPendingPlaylistTrack(track: Track | null): void;
  createPlaylist(name: string): string;
  addToPlaylist(playlistId: string, track: Track): void;
  removeFromPlaylist(playlistId: string, trackId: string): void;
  deletePlaylist(playlistId: string): void;
}

/** A stored list, or [] when it is missing, unreadable or not an array. Elements are not checked. */
function readList<T>(key: string): T[] {
  const raw = readSetting(key);
  if (raw === null) return [];
  try {
    const value: unknown = JSON.parse(raw);
    return Array.isArray(value) ? (value as T[]) : [];
  } catch {
    return [];
  }
}

// Artwork read from the file's tags comes back as a data URL; it is not kept in storage (it can
// be megabytes and is read again from the tags when the track plays).
function storableTrack(track: Track): Track {
  return typeof track.artworkUrl === "string" && track.artworkUrl.startsWith("data:")
    ? { ...track, artworkUrl: null }
    : track;
}

function saveLiked(liked: Track[]): void {
  writeSetting(LIKED_KEY, JSON.stringify(liked.map(storableTrack)));
}

function savePlaylists(playlists: Playlist[]): void {
  writeSetting(
    PLAYLISTS_KEY,
    JSON.stringify(playlists.map((p) => ({ id: p.id, name: p.name, tracks: p.tracks.map(storableTrack) }))),
  );
}

function newPlaylistId(): string {
  try {
    return crypto.randomUUID();
  } catch {
    return `pl_${Date.now()}_${Math.floor(Math.random() * 1000000)}`;
  }
}

export function createCollectionSlice({ set, get }: SliceContext): CollectionSlice {
  const changePlaylists = (playlists: Playlist[]) => {
    set({ playlists });
    savePlaylists(playlists);
  };

  return {
    liked: readList<Track>(LIKED_KEY),
    playlists: readList<Playlist>(PLAYLISTS_KEY),
    pendingPlaylistTrack: null,

    toggleLike(track) {
      const { liked } = get();
      const next = liked.some((t) => t.id === track.id) ? liked.filter((t) => t.id !== track.id) : [track, ...liked];
      set({ liked: next });
      saveLiked(next);
    },

    setPendingPlaylistTrack: (pendingPlaylistTrack) => set({ pendingPlaylistTrack }),

    createPlaylist(name) {
      const id = newPlaylistId();
      changePlaylists([...get().playlists, { id, name: name.trim() || "Untitled", tracks: [] }]);
      return id;
    },

    addToPlaylist(playlistId, track) {
      changePlaylists(
        get().playlists.map((p) =>
          p.id === playlistId && !p.tracks.some((t) => t.id === track.id) ? { ...p, tracks: [...p.tracks, track] } : p,
        ),
      );
    },

    removeFromPlaylist(playlistId, trackId) {
      changePlaylists(
        get().playlists.map((p) => (p.id === playlistId ? { ...p, tracks: p.tracks.filter((t) => t.id !== trackId) } : p)),
      );
    },

    deletePlaylist(playlistId) {
      changePlaylists(get().playlists.filter((p) => p.id !== playlistId));
    },
  };
}

/** Whether the current track is among the liked ones. */
export function isCurrentLiked(s: { track: Track | null; liked: Track[] }): boolean {
  return s.track !== null && s.liked.some((l) => l.id === s.track!.id);
}
