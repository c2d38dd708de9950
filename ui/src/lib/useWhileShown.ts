// Back-end calls that belong to a component being shown: asked once when it shows, or polled
// while it is shown. Answers that arrive after it is hidden are dropped, and a poll never starts
// a call while its previous one is unanswered (a slow back end gets no pile of requests).
import { useEffect } from "react";
import { asks } from "./asks";

export interface WhileShownOptions {
  /** Asks every so many milliseconds; without it the call is made once. */
  everyMs?: number;
  /** Whether a poll also asks at once; a single call always does. */
  now?: boolean;
  /** A value that, when it changes, drops the calls on their way and starts anew. */
  key?: unknown;
}

/**
 * Starts the calls outside React; the returned function stops them and drops answers still on
 * their way. A failed call is dropped too: a poll's next tick asks again.
 */
export function startCalls<T>(
  ask: () => Promise<T>,
  onAnswer: (value: T) => void,
  options: Omit<WhileShownOptions, "key"> = {},
): () => void {
  const { everyMs } = options;
  const calls = asks();
  const current = calls.next();
  let waiting = false;
  const call = () => {
    if (waiting) return;
    waiting = true;
    let answer: Promise<T>;
    try {
      answer = ask();
    } catch {
      waiting = false;
      return;
    }
    answer.then(
      (value) => {
        waiting = false;
        if (current()) onAnswer(value);
      },
      () => {
        waiting = false;
      },
    );
  };
  if (everyMs === undefined || options.now) call();
  const timer = everyMs === undefined ? undefined : setInterval(call, everyMs);
  return () => {
    calls.drop();
    clearInterval(timer);
  };
}

/**
 * Makes the calls while the component is shown; `ask` null makes none. `ask` and `onAnswer` are
 * taken when the calls start: pass `key` for anything they depend on.
 */
export function useWhileShown<T>(
  ask: (() => Promise<T>) | null,
  onAnswer: (value: T) => void,
  options: WhileShownOptions = {},
): void {
  const { everyMs, now, key } = options;
  const active = ask !== null;
  useEffect(
    () => (ask ? startCalls(ask, onAnswer, { everyMs, now }) : undefined),
    [active, everyMs, now, key],
  );
}
