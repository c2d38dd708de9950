// The animated wash of the current artwork's colours behind the layout. The animation library
// writes the gradient through element.style (allowed by the page's policy, unlike style markup).
import { motion } from "framer-motion";
import { usePlayer } from "../store/player";
import { paletteGradient } from "../store/palette";

export function PaletteBackground(props: { intensity?: number }) {
  const palette = usePlayer((s) => s.palette);
  return (
    <motion.div
      className="palette-bg"
      aria-hidden="true"
      initial={false}
      animate={{ background: paletteGradient(palette), opacity: props.intensity ?? 1 }}
      transition={{ background: { duration: 1.4, ease: [0.32, 0.72, 0, 1] }, opacity: { duration: 0 } }}
    />
  );
}
