// The lyrics panel's back-end calls: the sidecar file beside a track, the lyrics service, saving a
// tap-synced LRC and the karaoke vocal-removal switch. The lyrics text itself is the transport's
// trackLyrics, cleared with every track change.
import { invoke, type LyricsDoc } from "../bridge";
import { nonEmptyText } from "../lib/format";
import type { SliceContext } from "../store/slice";

export interface LyricsSlice {
  loadSidecarLyrics(trackPathOrId: string): Promise<LyricsDoc | null>;
  /** Asks the lyrics service for the current track; a synced answer wins, a plain one only fills a gap. */
  searchLyrics(): Promise<void>;
  /** Writes the LRC beside the track; the answer is the written file. */
  saveLyrics(trackPath: string, lrc: string): Promise<string>;
  setVocalRemoval(enabled: boolean): void;
}

export function createLyricsSlice({ get }: SliceContext): LyricsSlice {
  return {
    loadSidecarLyrics: (trackPathOrId) => invoke("cmd_load_lyrics", { trackPathOrId }),

    async searchLyrics() {
      const track = get().track;
      if (!track) return;
      const answer = await invoke("cmd_fetch_synced_lyrics", {
        title: track.title,
        artist: track.artist,
        album: track.album === "" ? null : track.album,
        durationSeconds: track.durationSec,
      });
      if (get().track?.id !== track.id) return;
      if (nonEmptyText(answer.synced)) get().setTrackLyrics(answer.synced);
      else if (nonEmptyText(answer.plain) && !nonEmptyText(get().trackLyrics)) get().setTrackLyrics(answer.plain);
    },

    saveLyrics: (trackPath, lrc) => invoke("cmd_save_lyrics_lrc", { trackPath, lrc }),

    setVocalRemoval(enabled) {
      invoke("cmd_set_vocal_removal", { enabled }).catch(() => {});
    },
  };
}
