// The 250 ms state poll: the only way the front end learns the position, the duration and the end
// of a track. It runs only while the store says playing.
import { useStore } from "zustand";
import { useWhileShown } from "../lib/useWhileShown";
import { appStore, type AppStore } from "../store/appStore";

export const POLL_INTERVAL_MS = 250;

export function usePositionPoll(store: AppStore = appStore): void {
  const playing = useStore(store, (s) => s.isPlaying);
  const { requestState, applyState } = store.getState();
  useWhileShown(playing ? requestState : null, applyState, { everyMs: POLL_INTERVAL_MS });
}
