// The A–B section of the current track: its points, whether it loops, and its export as a WAV
// file. Every track change clears it (the transport's setTrack).
import { invoke } from "../bridge";
import type { SliceContext } from "../store/slice";
import { clipFileName } from "./clipText";

export interface ClipSlice {
  clipStart: number | null;
  clipEnd: number | null;
  loopClip: boolean;

  setClipStart(seconds: number | null): void;
  setClipEnd(seconds: number | null): void;
  setLoopClip(on: boolean): void;
  clearClip(): void;
  /** The state poll's position: at or past B of a looping section it seeks back to A. */
  loopAt(positionSec: number): void;
  /**
   * Asks where to save the section of the current track and cuts it there: the chosen file, or
   * null when the dialog was cancelled (or there is no section). A failure rejects.
   */
  exportClip(): Promise<string | null>;
}

/** No section: the slice's state at the start and after every track change. */
export const NO_CLIP: Pick<ClipSlice, "clipStart" | "clipEnd" | "loopClip"> = {
  clipStart: null,
  clipEnd: null,
  loopClip: false,
};

export function createClipSlice({ set, get }: SliceContext): ClipSlice {
  return {
    ...NO_CLIP,

    setClipStart: (clipStart) => set({ clipStart }),
    setClipEnd: (clipEnd) => set({ clipEnd }),
    setLoopClip: (loopClip) => set({ loopClip }),
    clearClip: () => set(NO_CLIP),

    loopAt(positionSec) {
      const { loopClip, clipStart, clipEnd } = get();
      if (loopClip && clipStart !== null && clipEnd !== null && clipEnd > clipStart && positionSec >= clipEnd) {
        get().seekTo(clipStart);
      }
    },

    async exportClip() {
      const { track, clipStart: a, clipEnd: b } = get();
      if (!track || a === null || b === null) return null;
      const output = await invoke("cmd_pick_clip_output", { suggested: clipFileName(track.title, a, b) });
      if (output === null) return null;
      await invoke("cmd_export_clip", { input: track.id, startSec: a, endSec: b, output });
      return output;
    },
  };
}
