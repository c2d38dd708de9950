// The tap-sync editor's pure state: one stamp per line, a cursor on the next line to stamp, and
// the LRC text written from the stamped lines.
import { pad2 } from "../lib/format";

export interface TapState {
  /** Whole milliseconds per line, null while unstamped. */
  stamps: (number | null)[];
  /** The next line to stamp, from 0 to the number of lines. */
  cursor: number;
}

export function startTapping(lineCount: number): TapState {
  return { stamps: new Array<number | null>(lineCount).fill(null), cursor: 0 };
}

/** Stamps the line at the cursor with the play position and moves on; past the end nothing happens. */
export function tap(state: TapState, positionSec: number): TapState {
  if (state.cursor >= state.stamps.length) return state;
  const stamps = [...state.stamps];
  stamps[state.cursor] = Math.round(positionSec * 1000);
  return { stamps, cursor: state.cursor + 1 };
}

/** Steps back one line and clears its stamp. */
export function undoTap(state: TapState): TapState {
  if (state.cursor <= 0) return state;
  const cursor = state.cursor - 1;
  const stamps = [...state.stamps];
  stamps[cursor] = null;
  return { stamps, cursor };
}

export function stampedCount(state: TapState): number {
  return state.stamps.filter((s) => s !== null).length;
}

/** "mm:ss.xx": minutes with at least two digits, then seconds and hundredths (123:00.00 fits). */
export function formatLrcTime(ms: number): string {
  const minutes = Math.floor(ms / 60000);
  const seconds = Math.floor((ms % 60000) / 1000);
  const hundredths = Math.floor((ms % 1000) / 10);
  return `${pad2(minutes)}:${pad2(seconds)}.${pad2(hundredths)}`;
}

/** The stamped lines as LRC, in line order, one per line; unstamped lines are left out. */
export function lrcText(lines: readonly string[], stamps: readonly (number | null)[]): string {
  const out: string[] = [];
  lines.forEach((text, i) => {
    const stamp = stamps[i];
    if (stamp !== null && stamp !== undefined) out.push(`[${formatLrcTime(stamp)}]${text}`);
  });
  return out.join("\n");
}
