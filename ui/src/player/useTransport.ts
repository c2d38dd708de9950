// What the player bar and the full-screen player both show of the store.
import { useShallow } from "zustand/react/shallow";
import { usePlayer } from "../store/player";

export function useTransport() {
  return usePlayer(
    useShallow((s) => ({
      track: s.track,
      isPlaying: s.isPlaying,
      positionSec: s.positionSec,
      shuffle: s.shuffle,
      repeat: s.repeat,
      liked: s.track !== null && s.liked.some((l) => l.id === s.track!.id),
    })),
  );
}
