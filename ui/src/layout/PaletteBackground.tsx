// The animated wash of the current artwork's colours behind the layout. The animation library
// writes the gradient through element.style (allowed by the page's policy, unlike style markup).
// Its colour maps are applied to the gradient's colours, not as a CSS filter (see WashLook).
import { motion } from "../lib/motion";
import { useCallback, useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore } from "react";
import { useAsks } from "../lib/asks";
import { useAppStore } from "../store/appStore";
import { paletteGradient, washLayers, type WashLook } from "../store/palette";
import { release } from "../lib/canvas";
import { drawWash, type WashBox } from "./washPicture";

const DARK: WashLook = { inverted: false, saturation: 1.1 };
// The light page draws the wash inverted in lightness but not in hue and at a lower strength: a
// pale tint of the artwork instead of a grey-brown veil, under which dark text keeps its contrast.
const LIGHT: WashLook = { inverted: true, saturation: 1.1 };
const LIGHT_STRENGTH = 0.4;
/** Seconds the wash takes to glide to a new palette. */
const GLIDE = 1.4;

function subscribeTheme(onChange: () => void): () => void {
  const watch = new MutationObserver(onChange);
  watch.observe(document.documentElement, { attributes: true, attributeFilter: ["data-theme"] });
  return () => watch.disconnect();
}
const lightTheme = () => document.documentElement.dataset.theme === "light";

// "rgb(r, g, b)", or "rgba(r, g, b, a)" with a = 1.
const opaque = (colour: string) => /^rgb\(/.test(colour) || /^rgba\(.*,\s*1\)$/.test(colour);

/** The wash's box in device pixels, followed as it resizes. */
function useDeviceBox(element: HTMLElement | null): WashBox | null {
  const [box, setBox] = useState<WashBox | null>(null);
  useLayoutEffect(() => {
    if (!element) return;
    const measure = () => {
      const r = element.getBoundingClientRect();
      const width = Math.round(r.width * window.devicePixelRatio);
      const height = Math.round(r.height * window.devicePixelRatio);
      setBox((old) => (old?.width === width && old.height === height ? old : width > 0 && height > 0 ? { width, height } : null));
    };
    measure();
    const resized = new ResizeObserver(measure);
    resized.observe(element);
    return () => resized.disconnect();
  }, [element]);
  return box;
}

/**
 * `themed`: the wash follows the light theme (the main layout's; the full-screen player stays dark).
 * Once the wash has settled, a still picture of it takes its place (see washPicture); a new
 * palette, theme or size shows the live wash again until its picture is ready.
 */
export function PaletteBackground(props: { intensity?: number; themed?: boolean }) {
  const palette = useAppStore((s) => s.palette);
  const lightPage = useSyncExternalStore(subscribeTheme, lightTheme);
  const light = lightPage && props.themed === true;
  const intensity = (props.intensity ?? 1) * (light ? LIGHT_STRENGTH : 1);
  const look = light ? LIGHT : DARK;
  const gradient = paletteGradient(palette, look);
  const [element, setElement] = useState<HTMLDivElement | null>(null);
  const shown = useRef<HTMLDivElement | null>(null);
  const track = useCallback((e: HTMLDivElement | null) => {
    shown.current = e;
    setElement(e);
  }, []);
  const box = useDeviceBox(element);
  // The page's theme is in the key too: it sets the colour under the wash.
  const key = box && `${gradient} ${intensity} ${box.width}x${box.height} ${lightPage ? "light" : "dark"}`;
  // The settled wash's key and the colour it lies on, once its picture may be drawn.
  const [still, setStill] = useState<{ key: string; under: string } | null>(null);
  const picture = useRef<HTMLCanvasElement | null>(null);
  const shownGradient = useRef<string | null>(null);
  const glideEnds = useRef(0);
  const washes = useAsks();

  useEffect(() => {
    const current = washes.next();
    if (!key || !box) return;
    // A new palette glides over from the old one first; a new size or the first paint does not.
    if (shownGradient.current !== null && shownGradient.current !== gradient) glideEnds.current = Date.now() + GLIDE * 1000;
    shownGradient.current = gradient;
    const timer = setTimeout(() => {
      // The picture is made only over an opaque colour (see drawWash); otherwise the live wash stays.
      // The element now shown: a new theme replaces it after this effect was set up.
      const parent = shown.current?.parentElement;
      const under = parent ? getComputedStyle(parent).backgroundColor : "";
      if (opaque(under) && current()) setStill({ key, under });
    }, Math.max(0, glideEnds.current - Date.now()));
    return () => clearTimeout(timer);
    // `key` stands for the palette, look, intensity and box it is made of.
  }, [key]);

  const settled = still !== null && still.key === key;
  // Drawn before the frame that hides the live wash; its pixels go as soon as it is replaced.
  useLayoutEffect(() => {
    const canvas = picture.current;
    if (!settled || !canvas || !box || !still) return;
    try {
      drawWash(washLayers(palette, look), box, intensity, still.under, canvas);
    } catch {
      setStill(null);  // the live wash stays
      return;
    }
    return () => release(canvas);
    // `settled` with `still` stands for the palette, look, intensity and box of `key`.
  }, [settled, still]);
  return (
    <>
      {/* A new element for the other theme: its look applies at once, as the theme's colours do,
          rather than gliding over from the old look's colours. */}
      <motion.div
        key={light ? "light" : "dark"}
        ref={track}
        className="palette-bg"
        aria-hidden="true"
        style={{ visibility: settled ? "hidden" : "visible" }}
        initial={false}
        animate={{ background: gradient, opacity: intensity }}
        transition={{ background: { duration: GLIDE, ease: [0.32, 0.72, 0, 1] }, opacity: { duration: 0 } }}
      />
      {settled && <canvas ref={picture} className="palette-still" aria-hidden="true" />}
    </>
  );
}
