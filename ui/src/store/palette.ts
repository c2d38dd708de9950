// The five colours of the current artwork, drawn behind the layout. The extractor is a separate
// chunk loaded on the first track that has artwork.

export interface Palette {
  vibrant: string;
  muted: string;
  darkVibrant: string;
  darkMuted: string;
  lightVibrant: string;
}

export const DEFAULT_PALETTE: Palette = {
  vibrant: "#B5896B",
  muted: "#7A6657",
  darkVibrant: "#3A2A20",
  darkMuted: "#2C231D",
  lightVibrant: "#D4B976",
};

/**
 * A colour map for the wash, applied to each colour of its layers rather than as a CSS filter on
 * the drawn layer: a filter makes every repaint under the window-sized wash run through it (a
 * keystroke in a list's filter field, a row's hover), while mapped colours cost nothing more to
 * paint. Maps that are linear in the colour give the same picture either way, because each pixel
 * of the wash is a weighted mean of its layers' colours over the opaque bottom layer.
 */
export interface WashLook {
  /** Lightness inverted but not hue: CSS invert(1) then hue-rotate(180deg). */
  inverted: boolean;
  /** CSS saturate() amount. */
  saturation: number;
}

type Rgb = [number, number, number];
const clamp = (v: number) => Math.min(255, Math.max(0, v));
const times = (m: readonly number[], [r, g, b]: Rgb): Rgb => [
  clamp(m[0]! * r + m[1]! * g + m[2]! * b),
  clamp(m[3]! * r + m[4]! * g + m[5]! * b),
  clamp(m[6]! * r + m[7]! * g + m[8]! * b),
];
// The Filter Effects matrices of hue-rotate(180deg) and saturate(s).
const HALF_TURN = [-0.574, 1.43, 0.144, 0.426, 0.43, 0.144, 0.426, 1.43, -0.856];
const saturate = (s: number) => [
  0.213 + 0.787 * s, 0.715 - 0.715 * s, 0.072 - 0.072 * s,
  0.213 - 0.213 * s, 0.715 + 0.285 * s, 0.072 - 0.072 * s,
  0.213 - 0.213 * s, 0.715 - 0.715 * s, 0.072 + 0.928 * s,
];

/** "#rrggbb" through the look's maps, in the order CSS would apply them, each step clamped. */
export function washColour(hex: string, look: WashLook): string {
  let rgb: Rgb = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)) as Rgb;
  if (look.inverted) rgb = times(HALF_TURN, rgb.map((c) => 255 - c) as Rgb);
  if (look.saturation !== 1) rgb = times(saturate(look.saturation), rgb);
  return "#" + rgb.map((c) => Math.round(c).toString(16).padStart(2, "0")).join("");
}

const PLAIN: WashLook = { inverted: false, saturation: 1 };

/** One radial layer of the wash: its centre (in % of the box) and its colour at the centre. */
export interface WashSpot {
  x: number;
  y: number;
  /** "#rrggbb" */
  colour: string;
  /** 0..255, the alpha at the centre; it fades to nothing halfway out. */
  alpha: number;
}

/** The wash's layers, topmost spot first, over an opaque top-to-bottom gradient. */
export interface WashLayers {
  spots: WashSpot[];
  top: string;
  bottom: string;
}

export function washLayers(p: Palette, look: WashLook = PLAIN): WashLayers {
  const c = (hex: string) => (look === PLAIN ? hex : washColour(hex, look));
  return {
    spots: [
      { x: 20, y: 20, colour: c(p.vibrant), alpha: 0x66 },
      { x: 80, y: 30, colour: c(p.lightVibrant), alpha: 0x33 },
      { x: 30, y: 80, colour: c(p.darkVibrant), alpha: 0x88 },
      { x: 70, y: 70, colour: c(p.muted), alpha: 0x55 },
    ],
    top: c(p.darkMuted),
    bottom: c("#0a0a0c"),
  };
}

const hexByte = (v: number) => v.toString(16).padStart(2, "0");

/** The background layers for a palette; every colour is "#" + six hex digits, opacity appended. */
export function paletteGradient(p: Palette, look: WashLook = PLAIN): string {
  const { spots, top, bottom } = washLayers(p, look);
  return [
    ...spots.map((s) => `radial-gradient(at ${s.x}% ${s.y}%, ${s.colour}${hexByte(s.alpha)} 0px, transparent 50%)`),
    `linear-gradient(180deg, ${top}ff, ${bottom} 100%)`,
  ].join(", ");
}

interface SwatchLike {
  hex?: string;
}
type VibrantPalette = Partial<Record<"Vibrant" | "Muted" | "DarkVibrant" | "DarkMuted" | "LightVibrant", SwatchLike | null>>;
type Extractor = (url: string) => Promise<VibrantPalette>;

// An image that never finishes loading must not hold up the track change that waits for it.
const EXTRACTION_TIMEOUT_MS = 3000;

let extractor: Promise<Extractor> | undefined;

function loadExtractor(): Promise<Extractor> {
  extractor ??= import("node-vibrant/browser").then(
    ({ Vibrant }) =>
      (url: string) =>
        Vibrant.from(url).getPalette() as Promise<VibrantPalette>,
  );
  // A failed load is retried on the next track instead of being cached.
  extractor.catch(() => (extractor = undefined));
  return extractor;
}

/** A swatch as "#rrggbb"; anything else takes the default's colour. */
function swatchColour(swatch: SwatchLike | null | undefined, fallback: string): string {
  const hex = swatch?.hex;
  return typeof hex === "string" && /^#[0-9a-fA-F]{6}$/.test(hex) ? hex : fallback;
}

/** The palette of an image URL (data URLs included); any failure gives the default palette. */
export async function extractPalette(url: string): Promise<Palette> {
  if (!url) return DEFAULT_PALETTE;
  try {
    const extract = await loadExtractor();
    let timer: ReturnType<typeof setTimeout> | undefined;
    const timeout = new Promise<never>((_, reject) => {
      timer = setTimeout(() => reject(new Error("palette extraction timed out")), EXTRACTION_TIMEOUT_MS);
    });
    const found = await Promise.race([extract(url), timeout]).finally(() => clearTimeout(timer));
    return {
      vibrant: swatchColour(found.Vibrant, DEFAULT_PALETTE.vibrant),
      muted: swatchColour(found.Muted, DEFAULT_PALETTE.muted),
      darkVibrant: swatchColour(found.DarkVibrant, DEFAULT_PALETTE.darkVibrant),
      darkMuted: swatchColour(found.DarkMuted, DEFAULT_PALETTE.darkMuted),
      lightVibrant: swatchColour(found.LightVibrant, DEFAULT_PALETTE.lightVibrant),
    };
  } catch {
    return DEFAULT_PALETTE;
  }
}
