// The animated wash of the current artwork's colours behind the layout. The animation library
// writes the gradient through element.style (allowed by the page's policy, unlike style markup).
// Its colour maps are applied to the gradient's colours, not as a CSS filter (see WashLook).
import { motion } from "framer-motion";
import { useSyncExternalStore } from "react";
import { usePlayer } from "../store/player";
import { paletteGradient, type WashLook } from "../store/palette";

const DARK: WashLook = { inverted: false, saturation: 1.1 };
// The light page draws the wash inverted in lightness but not in hue and at a lower strength: a
// pale tint of the artwork instead of a grey-brown veil, under which dark text keeps its contrast.
const LIGHT: WashLook = { inverted: true, saturation: 1.1 };
const LIGHT_STRENGTH = 0.4;

function subscribeTheme(onChange: () => void): () => void {
  const watch = new MutationObserver(onChange);
  watch.observe(document.documentElement, { attributes: true, attributeFilter: ["data-theme"] });
  return () => watch.disconnect();
}
const lightTheme = () => document.documentElement.dataset.theme === "light";

/** `themed`: the wash follows the light theme (the main layout's; the full-screen player stays dark). */
export function PaletteBackground(props: { intensity?: number; themed?: boolean }) {
  const palette = usePlayer((s) => s.palette);
  const light = useSyncExternalStore(subscribeTheme, lightTheme) && props.themed === true;
  const intensity = (props.intensity ?? 1) * (light ? LIGHT_STRENGTH : 1);
  return (
    // A new element for the other theme: its look applies at once, as the theme's colours do,
    // rather than gliding over from the old look's colours.
    <motion.div
      key={light ? "light" : "dark"}
      className="palette-bg"
      aria-hidden="true"
      initial={false}
      animate={{ background: paletteGradient(palette, light ? LIGHT : DARK), opacity: intensity }}
      transition={{ background: { duration: 1.4, ease: [0.32, 0.72, 0, 1] }, opacity: { duration: 0 } }}
    />
  );
}
