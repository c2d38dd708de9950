// The artwork wash drawn once into a picture. The page paints without compositing on a machine
// with no GPU, so every repaint under the window-sized wash (a row, a field's text) would work out
// its five gradients again for each pixel; a still picture of the settled wash is copied instead.
// The picture is a canvas the page shows itself: an encoded image would cost an encoding and a
// decoding at every new wash, and its window-sized decoded pixels stayed with the image until the
// script engine happened to collect it, so every palette, size and full-screen opening left a few
// MiB behind for minutes.
import { release } from "../lib/canvas";
import type { WashLayers } from "../store/palette";

export interface WashBox {
  /** Device pixels. */
  width: number;
  height: number;
}

const rgba = (hex: string, alpha: number) =>
  `rgba(${[1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)).join(", ")}, ${alpha})`;

function canvas(box: WashBox): [HTMLCanvasElement, CanvasRenderingContext2D] {
  const c = document.createElement("canvas");
  c.width = box.width;
  c.height = box.height;
  const g = c.getContext("2d");
  if (!g) throw new Error("no 2d context");
  return [c, g];
}

/**
 * Draws the layers as the CSS background would: the top-to-bottom gradient, then each spot from
 * the lowest up, an ellipse of the farthest-corner size (with closest-side proportions) that fades
 * from its colour to nothing halfway out. A spot fades in its own colour, so its stops interpolate
 * alike premultiplied or not. The result is laid at `opacity` as one group over `under`, the
 * opaque colour the wash lies on, into `out` (made to the box's size; a new canvas by default).
 */
export function drawWash(layers: WashLayers, box: WashBox, opacity: number, under: string,
                         out: HTMLCanvasElement = document.createElement("canvas")): HTMLCanvasElement {
  const { width: w, height: h } = box;
  const [full, g] = canvas(box);
  const floor = g.createLinearGradient(0, 0, 0, h);
  floor.addColorStop(0, layers.top);
  floor.addColorStop(1, layers.bottom);
  g.fillStyle = floor;
  g.fillRect(0, 0, w, h);
  for (const spot of [...layers.spots].reverse()) {
    const cx = (spot.x / 100) * w;
    const cy = (spot.y / 100) * h;
    const rx = Math.max(1, Math.min(cx, w - cx));
    const ry = Math.max(1, Math.min(cy, h - cy));
    const scale = Math.hypot(Math.max(cx, w - cx) / rx, Math.max(cy, h - cy) / ry);
    const radius = rx * scale;
    const squash = ry / rx;
    g.save();
    g.translate(cx, cy);
    g.scale(1, squash);
    const fade = g.createRadialGradient(0, 0, 0, 0, 0, radius);
    fade.addColorStop(0, rgba(spot.colour, spot.alpha / 255));
    fade.addColorStop(0.5, rgba(spot.colour, 0));
    g.fillStyle = fade;
    g.fillRect(-cx, -cy / squash, w, h / squash);
    g.restore();
  }
  // Laid over the opaque colour under it here, the picture is opaque itself: no alpha to round
  // away in the stored picture, and nothing to blend when it is drawn.
  out.width = w;
  out.height = h;
  const o = out.getContext("2d");
  if (!o) {
    release(full);
    throw new Error("no 2d context");
  }
  o.fillStyle = under;
  o.fillRect(0, 0, w, h);
  o.globalAlpha = opacity;
  o.drawImage(full, 0, 0);
  release(full);
  return out;
}
