// The A–B clip bar's pure rules: when a section can loop or be exported, how its points are
// written, and the file name suggested in the save dialog.
import { pad2 } from "../lib/format";

/** A section loops and exports only when both points are set and B lies after A. */
export function isValidSection(a: number | null, b: number | null): boolean {
  return a !== null && b !== null && b > a;
}

/** Only local files can be cut: the back end reads the track from its path. */
export function isExportable(a: number | null, b: number | null, source: string | undefined): boolean {
  return isValidSection(a, b) && source === "local";
}

/**
 * "m:ss.hh", or "--:--" without a point. The parts are taken from whole milliseconds, so a binary
 * fraction such as 12.7 (12.69999…) still reads 0:12.70.
 */
export function formatClipTime(seconds: number | null): string {
  if (seconds === null || !Number.isFinite(seconds)) return "--:--";
  const ms = Math.round(seconds * 1000);
  const minutes = Math.floor(ms / 60000);
  const wholeSeconds = Math.floor((ms % 60000) / 1000);
  const hundredths = Math.floor((ms % 1000) / 10);
  return `${minutes}:${pad2(wholeSeconds)}.${pad2(hundredths)}`;
}

/** The title reduced to a safe file name (at most 48 characters), then "_A-B.wav" in whole seconds. */
export function clipFileName(title: string, a: number, b: number): string {
  const safe = title.replace(/[^A-Za-z0-9_.-]+/g, "_").slice(0, 48) || "clip";
  return `${safe}_${Math.floor(a)}-${Math.floor(b)}.wav`;
}
