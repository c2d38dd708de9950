// The A–B section of the current track: its points and whether it loops. Every track change
// clears it (the transport's setTrack).
import type { SliceContext } from "../store/slice";

export interface ClipSlice {
  clipStart: number | null;
  clipEnd: number | null;
  loopClip: boolean;

  setClipStart(seconds: number | null): void;
  setClipEnd(seconds: number | null): void;
  setLoopClip(on: boolean): void;
  clearClip(): void;
}

export function createClipSlice({ set }: SliceContext): ClipSlice {
  return {
    clipStart: null,
    clipEnd: null,
    loopClip: false,

    setClipStart: (clipStart) => set({ clipStart }),
    setClipEnd: (clipEnd) => set({ clipEnd }),
    setLoopClip: (loopClip) => set({ loopClip }),
    clearClip: () => set({ clipStart: null, clipEnd: null, loopClip: false }),
  };
}
