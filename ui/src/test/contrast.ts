// Text contrast as WCAG 2 defines it: relative luminance of sRGB colours and the ratio
// (L1 + 0.05) / (L2 + 0.05) of the lighter to the darker. Self-contained (no imports), because the
// real-window suite loads this file into the page to measure what the engine computed.

/** Red, green and blue in 0..255 and alpha in 0..1. */
export interface Rgba {
  r: number;
  g: number;
  b: number;
  a: number;
}

/** The least ratio for body text at level AA. */
export const AA_TEXT = 4.5;

const clampByte = (v: number) => Math.min(255, Math.max(0, v));

function parseHex(hex: string): Rgba | null {
  if (!/^[0-9a-f]+$/i.test(hex) || ![3, 4, 6, 8].includes(hex.length)) return null;
  const digits = (hex.length <= 4 ? [...hex].map((d) => d + d) : hex.match(/../g)!).map((d) => parseInt(d, 16));
  const [r = 0, g = 0, b = 0, a = 255] = digits;
  return { r, g, b, a: a / 255 };
}

/**
 * A colour as computed styles and stylesheets write it: "#rgb", "#rgba", "#rrggbb", "#rrggbbaa",
 * "rgb(…)" / "rgba(…)" with commas or spaces (and "/ alpha", alpha also as a percentage), or
 * "transparent". Anything else (named colours, other colour functions) is null.
 */
export function parseColour(text: string): Rgba | null {
  const t = text.trim().toLowerCase();
  if (t === "transparent") return { r: 0, g: 0, b: 0, a: 0 };
  if (t.startsWith("#")) return parseHex(t.slice(1));
  const m = /^rgba?\(([^)]*)\)$/.exec(t);
  if (!m) return null;
  const parts = (m[1] ?? "").split(/[\s,/]+/).filter(Boolean);
  if (parts.length < 3 || parts.length > 4) return null;
  const numbers = parts.map((p, i) => {
    const n = parseFloat(p);
    if (!Number.isFinite(n)) return Number.NaN;
    if (p.endsWith("%")) return i === 3 ? n / 100 : (n / 100) * 255;
    return n;
  });
  if (numbers.some(Number.isNaN)) return null;
  const [r = 0, g = 0, b = 0, a = 1] = numbers;
  return { r: clampByte(r), g: clampByte(g), b: clampByte(b), a: Math.min(1, Math.max(0, a)) };
}

/** `top` drawn over `under` (source-over); the result is as opaque as the two together. */
export function composite(top: Rgba, under: Rgba): Rgba {
  const a = top.a + under.a * (1 - top.a);
  if (a === 0) return { r: 0, g: 0, b: 0, a: 0 };
  const mix = (t: number, u: number) => (t * top.a + u * under.a * (1 - top.a)) / a;
  return { r: mix(top.r, under.r), g: mix(top.g, under.g), b: mix(top.b, under.b), a };
}

/** WCAG relative luminance of an opaque colour (alpha is ignored). */
export function relativeLuminance(c: Rgba): number {
  const linear = (v: number) => {
    const s = v / 255;
    return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

/**
 * The contrast of text in `fg` drawn on `bg`. A translucent text colour is first laid over the
 * background; the background must be opaque (composite it over what lies beneath first).
 */
export function contrastRatio(fg: Rgba, bg: Rgba): number {
  const text = composite(fg, { ...bg, a: 1 });
  const [l1, l2] = [relativeLuminance(text), relativeLuminance(bg)];
  return (Math.max(l1, l2) + 0.05) / (Math.min(l1, l2) + 0.05);
}
