// What the player bar and the full-screen player both show of the store beside the transport buttons.
import { useShallow } from "zustand/react/shallow";
import { isCurrentLiked, usePlayer } from "../store/player";

export function useTransport() {
  return usePlayer(
    useShallow((s) => ({
      track: s.track,
      positionSec: s.positionSec,
      liked: isCurrentLiked(s),
    })),
  );
}
