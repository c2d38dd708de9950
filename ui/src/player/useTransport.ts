// What the player bar and the full-screen player both show of the store beside the transport buttons.
import { useShallow } from "zustand/react/shallow";
import { isCurrentLiked, useAppStore } from "../store/appStore";

export function useTransport() {
  return useAppStore(
    useShallow((s) => ({
      track: s.track,
      positionSec: s.positionSec,
      liked: isCurrentLiked(s),
    })),
  );
}
