// Small text helpers shared by several views and the store.

/** At least two digits, zero-padded. */
export const pad2 = (n: number) => String(n).padStart(2, "0");

/** A string with at least one character (tags and answers give null, undefined or "" for none). */
export function nonEmptyText(value: unknown): value is string {
  return typeof value === "string" && value !== "";
}

/** "m:ss" with unlimited minutes; a value that is not finite or is negative counts as 0. */
export function formatClock(seconds: number): string {
  const s = Number.isFinite(seconds) && seconds > 0 ? seconds : 0;
  return `${Math.floor(s / 60)}:${pad2(Math.floor(s % 60))}`;
}

/** A list's duration cell: "—" when unknown (missing, 0 or negative), else "m:ss". */
export function durationText(seconds: number | null | undefined): string {
  return typeof seconds === "number" && Number.isFinite(seconds) && seconds > 0 ? formatClock(seconds) : "—";
}

/** Where a click lands on a horizontal bar, as a fraction of its width (0 to 1). */
export function barFraction(pointerX: number, left: number, width: number): number {
  if (!(width > 0)) return 0;
  return Math.min(1, Math.max(0, (pointerX - left) / width));
}
