// The 250 ms state poll: the only way the front end learns the position, the duration and the end
// of a track. It runs only while the store says playing.
import type { PlayerStore } from "../store/player";

export const POLL_INTERVAL_MS = 250;

/** Starts polling; the returned function stops it and drops answers still on their way. */
export function startPositionPoll(store: PlayerStore, intervalMs = POLL_INTERVAL_MS): () => void {
  let stopped = false;
  const tick = () => {
    store.getState().requestState().then(
      (state) => {
        if (!stopped) store.getState().applyState(state);
      },
      () => {}, // the next tick tries again
    );
  };
  const timer = setInterval(tick, intervalMs);
  return () => {
    stopped = true;
    clearInterval(timer);
  };
}
