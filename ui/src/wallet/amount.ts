// Amount texts of the wallet views: the back end answers decimal texts, the views cut them for
// display and the send form reads and writes them.

/** Cuts the fraction of a decimal text to `decimals` digits (never rounding) and drops its trailing zeros. */
export function formatAmount(text: string, decimals = 6): string {
  const point = text.indexOf(".");
  if (point < 0) return text;
  const whole = text.slice(0, point);
  const fraction = text.slice(point + 1, point + 1 + decimals).replace(/0+$/, "");
  return fraction ? `${whole}.${fraction}` : whole;
}

/**
 * What the amount field keeps of typed or pasted text: digits and points, a decimal comma (as
 * typed in German, French, Spanish or Italian) counting as the point, so "0,5" stays a half and
 * never becomes 5.
 */
export function amountInput(text: string): string {
  return text.replace(/,/g, ".").replace(/[^0-9.]/g, "");
}

/** Whether the amount text reads as a number above 0 (empty or malformed texts do not). */
export function isPositiveAmount(text: string): boolean {
  const value = Number(text);
  return text.trim() !== "" && Number.isFinite(value) && value > 0;
}

const MAX_DECIMALS = 8;
const DECIMAL = /^(\d*)(?:\.(\d*))?$/;

/** A decimal text as an integer count of 10^-scale units; null when it is not a plain decimal. */
function toUnits(text: string, scale: number): bigint | null {
  const m = DECIMAL.exec(text.trim());
  if (!m || (m[1] === "" && !m[2])) return null;
  const fraction = (m[2] ?? "").slice(0, scale).padEnd(scale, "0");
  return BigInt((m[1] || "0") + fraction);
}

function fractionDigits(text: string): number {
  const point = text.indexOf(".");
  return point < 0 ? 0 : text.length - point - 1;
}

/**
 * The amount "Max" writes: what is available, less the estimated fee for the native coin, cut
 * (never rounded up, so it never exceeds what is there) to 8 decimals, as a plain decimal without
 * exponent; "0" when nothing is left. Computed on the decimal digits, so no float error creeps in.
 */
export function maxAmount(available: string, feeNative: string | null): string {
  const scale = Math.max(MAX_DECIMALS, fractionDigits(available), feeNative === null ? 0 : fractionDigits(feeNative));
  const have = toUnits(available, scale);
  const fee = feeNative === null ? 0n : toUnits(feeNative, scale);
  if (have === null || fee === null || have - fee <= 0n) return "0";
  const digits = (have - fee).toString().padStart(scale + 1, "0");
  const text = formatAmount(`${digits.slice(0, -scale)}.${digits.slice(-scale)}`, MAX_DECIMALS);
  return /[1-9]/.test(text) ? text.replace(/^0+(?=\d)/, "") : "0";
}
