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

/** The grouping and decimal signs of a language's numbers, as `Intl.NumberFormat` writes them. */
export interface NumberSigns {
  group: string;
  decimal: string;
}

const signsOf = new Map<string, NumberSigns>();

export function numberSigns(language: string): NumberSigns {
  let signs = signsOf.get(language);
  if (!signs) {
    // Large enough that every language groups it, with a fraction.
    const parts = new Intl.NumberFormat(language).formatToParts(1234567.5);
    signs = {
      group: parts.find((p) => p.type === "group")?.value ?? ",",
      decimal: parts.find((p) => p.type === "decimal")?.value ?? ".",
    };
    signsOf.set(language, signs);
  }
  return signs;
}

const isSpace = (sign: string) => /^\s$/u.test(sign);

/**
 * What the amount field keeps of typed or pasted text: digits, points and commas, and the
 * language's own signs (a space where it groups with one). Whatever they mean is left to
 * `readAmount`, so a sign typed by another language's habit is refused rather than dropped.
 */
export function amountInput(text: string, language: string): string {
  const { group, decimal } = numberSigns(language);
  const spaces = isSpace(group);
  return [...text].filter((c) => /[0-9.,]/.test(c) || c === group || c === decimal || (spaces && isSpace(c))).join("");
}

/**
 * The amount text read by the language's number rule, as the plain decimal the back end reads
 * ("1,000.5" in English and "1.000,5" in German are both "1000.5"): whole digits, grouped in
 * threes or not grouped at all, then the decimal sign and the fraction's digits. Null when the
 * text does not read so (an empty text included).
 */
export function readAmount(text: string, language: string): string | null {
  const { group, decimal } = numberSigns(language);
  const trimmed = text.trim();
  const at = trimmed.indexOf(decimal);
  const whole = at < 0 ? trimmed : trimmed.slice(0, at);
  const fraction = at < 0 ? "" : trimmed.slice(at + decimal.length);
  if (!/^\d*$/.test(fraction) || (whole === "" && fraction === "")) return null;
  let digits = whole;
  if (!/^\d*$/.test(whole)) {
    const groups = isSpace(group) ? whole.split(/\s/u) : whole.split(group);
    const [head, ...rest] = groups;
    if (!head || !/^\d{1,3}$/.test(head) || rest.length === 0 || !rest.every((g) => /^\d{3}$/.test(g))) return null;
    digits = groups.join("");
  }
  digits = digits.replace(/^0+(?=\d)/, "") || "0";
  return fraction === "" ? digits : `${digits}.${fraction}`;
}

/** A plain decimal as the language writes it, without grouping ("1000.5" is "1000,5" in German). */
export function localAmount(plain: string, language: string): string {
  return plain.replace(".", numberSigns(language).decimal);
}

const wholeFormats = new Map<string, Intl.NumberFormat>();
const PLAIN = /^(\d+)(?:\.(\d+))?$/;

/**
 * A plain decimal written for reading in a language: the whole part grouped as the language
 * groups it, its decimal sign, and every fraction digit as it stands (nothing rounded), so that
 * the text typed back into the amount field reads as the same number. Other texts are returned
 * unchanged.
 */
export function shownAmount(plain: string, language: string): string {
  const m = PLAIN.exec(plain);
  if (!m) return plain;
  let whole = wholeFormats.get(language);
  if (!whole) {
    whole = new Intl.NumberFormat(language, { maximumFractionDigits: 0 });
    wholeFormats.set(language, whole);
  }
  const grouped = whole.format(BigInt(m[1]!));
  return m[2] === undefined ? grouped : `${grouped}${numberSigns(language).decimal}${m[2]}`;
}

/** An amount the back end answered as the wallet views show it: cut by `formatAmount`, in the language's signs. */
export function walletAmount(text: string, language: string): string {
  return shownAmount(formatAmount(text), language);
}

/** The decimals of an amount text the back end answered, which writes them all (trailing zeros too); null without one. */
export function decimalsOf(text: string | null | undefined): number | null {
  if (!text || !PLAIN.test(text)) return null;
  return fractionDigits(text);
}

export type AmountCheck = { amount: string } | { problem: "tooManyDecimals" | "zero" };

/**
 * Whether a plain decimal (as `readAmount` gives it) can be sent in an asset of `decimals`
 * decimals as it stands: more fraction digits than that would be cut by the back end, and an
 * amount of no base unit sends nothing but the fee. Trailing zeros of the fraction count for
 * nothing and are dropped from the amount. With `decimals` unknown only a zero is refused.
 */
export function checkAmount(plain: string, decimals: number | null): AmountCheck {
  const m = PLAIN.exec(plain.startsWith(".") ? `0${plain}` : plain);
  if (!m) return { problem: "zero" };
  const fraction = (m[2] ?? "").replace(/0+$/, "");
  if (decimals !== null && fraction.length > decimals) return { problem: "tooManyDecimals" };
  if (!/[1-9]/.test(m[1]! + fraction)) return { problem: "zero" };
  const whole = m[1]!.replace(/^0+(?=\d)/, "");
  return { amount: fraction ? `${whole}.${fraction}` : whole };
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
