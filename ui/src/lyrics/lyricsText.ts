// The lyrics panel's pure logic: reading a lyrics text as LRC or plain lines, giving every line a
// start time (untimed lines share the track's duration by their word counts), and picking the
// current line, the karaoke sweep and the seek target for a play position and a user offset.

export interface LyricsLine {
  /** Start in milliseconds; null for an untimed line. */
  startMs: number | null;
  text: string;
}

export interface LyricsDocView {
  lines: LyricsLine[];
  synced: boolean;
}

// Only the first tag of a line is read; a second tag stays part of the text.
const TIME_TAG = /^\s*\[(\d{1,2}):(\d{2})(?:[.:](\d{1,3}))?\]\s?(.*)$/;

const EDGE_SPACE = /^\p{White_Space}+|\p{White_Space}+$/gu;
const SPACE_RUN = /\p{White_Space}+/u;

/** The text without Unicode white space at either end. */
export function trimSpace(text: string): string {
  return text.replace(EDGE_SPACE, "");
}

export function isBlank(text: string): boolean {
  return trimSpace(text) === "";
}

/** A marker such as "[Chorus]": it starts with "[" and ends with "]". */
export function isSectionLine(text: string): boolean {
  return text.startsWith("[") && text.endsWith("]");
}

/** Milliseconds of a fraction written with one to three digits: "5" 500, "05" 50, "050" 50. */
function fractionMs(digits: string | undefined): number {
  if (!digits) return 0;
  return Number(digits) * 10 ** (3 - digits.length);
}

export function parseLyricsText(text: string): LyricsDocView {
  const rows = text.split(/\r?\n/);
  const count = rows.filter((row) => !isBlank(row)).length;
  const timed: { startMs: number; text: string }[] = [];
  for (const row of rows) {
    const m = TIME_TAG.exec(row);
    if (!m) continue;
    const startMs = Number(m[1]) * 60000 + Number(m[2]) * 1000 + fractionMs(m[3]);
    timed.push({ startMs, text: trimSpace(m[4] ?? "") });
  }
  if (timed.length > 0 && timed.length >= count * 0.5) {
    // Array sort is stable: equal starts keep their order.
    return { lines: timed.sort((a, b) => a.startMs - b.startMs), synced: true };
  }
  return { lines: rows.map((row) => ({ startMs: null, text: row })), synced: false };
}

function wordWeight(text: string): number {
  if (isSectionLine(text)) return 0;
  const trimmed = trimSpace(text);
  if (trimmed === "") return 0;
  return Math.max(1, trimmed.split(SPACE_RUN).length);
}

/**
 * One start per line in milliseconds. Synced lines keep their own; untimed lines split the
 * duration by word counts, so the first starts at 0 and each one's share follows its words.
 */
export function lineStarts(lines: readonly LyricsLine[], synced: boolean, durationSec: number): number[] {
  if (synced) return lines.map((line) => line.startMs ?? 0);
  const weights = lines.map((line) => wordWeight(line.text));
  const sum = weights.reduce((a, b) => a + b, 0);
  const total = sum === 0 ? 1 : sum;
  const durationMs = durationSec * 1000;
  const starts: number[] = [];
  let before = 0;
  for (const weight of weights) {
    starts.push((before / total) * durationMs);
    before += weight;
  }
  return starts;
}

/** The lyrics clock: a positive offset shows the lyrics later. */
function lyricsClockMs(positionSec: number, offsetMs: number): number {
  return positionSec * 1000 - offsetMs;
}

/** The last line whose start has been reached, or 0 when none has (or there are no lines). */
export function currentLineIndex(starts: readonly number[], positionSec: number, offsetMs: number): number {
  const now = lyricsClockMs(positionSec, offsetMs);
  let current = 0;
  for (let i = 0; i < starts.length && starts[i]! <= now; i++) current = i;
  return current;
}

/** The last line sweeps over this long. */
const LAST_LINE_SWEEP_MS = 3000;

/** How far the karaoke highlight has swept over line `current`, from 0 to 1. */
export function karaokeFraction(
  starts: readonly number[],
  current: number,
  positionSec: number,
  offsetMs: number,
): number {
  const start = starts[current];
  if (start === undefined) return 0;
  const end = starts[current + 1] ?? start + LAST_LINE_SWEEP_MS;
  if (end <= start) return 0;
  const fraction = (lyricsClockMs(positionSec, offsetMs) - start) / (end - start);
  return Math.min(1, Math.max(0, fraction));
}

/** The play position, in seconds, at which a line starting at `startMs` becomes current. */
export function seekTarget(startMs: number, offsetMs: number): number {
  return Math.max(0, (startMs + offsetMs) / 1000);
}
