// The 250 ms state poll: the only way the front end learns the position, the duration and the end
// of a track. It runs only while the store says playing.
import { invoke, type PlayerState } from "../bridge";
import type { PlayerStore } from "../store/player";

export const POLL_INTERVAL_MS = 250;

/** Applies one state snapshot to the store (end of track, duration, position, A–B loop). */
export function applyPlayerState(store: PlayerStore, state: PlayerState): void {
  const s = store.getState();
  if (state.finished) {
    // The back end reports the end once; the next ticks go on while the store moves on.
    void s.handleTrackEnded();
    return;
  }
  const duration = state.duration_seconds;
  const position = state.position_seconds;
  if (typeof duration === "number" && duration > 0) s.setDuration(duration);
  if (typeof position === "number" && position >= 0) s.setPosition(position);
  const { loopClip, clipStart, clipEnd } = store.getState();
  if (
    loopClip &&
    clipStart !== null &&
    clipEnd !== null &&
    clipEnd > clipStart &&
    typeof position === "number" &&
    position >= clipEnd
  ) {
    store.getState().seekTo(clipStart);
  }
}

/** Starts polling; the returned function stops it and drops answers still on their way. */
export function startPositionPoll(store: PlayerStore, intervalMs = POLL_INTERVAL_MS): () => void {
  let stopped = false;
  const tick = () => {
    invoke("cmd_get_state").then(
      (state) => {
        if (!stopped) applyPlayerState(store, state);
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
