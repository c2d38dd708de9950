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

/** The background layers for a palette; every colour is "#" + six hex digits, opacity appended. */
export function paletteGradient(p: Palette): string {
  return [
    `radial-gradient(at 20% 20%, ${p.vibrant}66 0px, transparent 50%)`,
    `radial-gradient(at 80% 30%, ${p.lightVibrant}33 0px, transparent 50%)`,
    `radial-gradient(at 30% 80%, ${p.darkVibrant}88 0px, transparent 50%)`,
    `radial-gradient(at 70% 70%, ${p.muted}55 0px, transparent 50%)`,
    `linear-gradient(180deg, ${p.darkMuted}ff, #0a0a0c 100%)`,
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
