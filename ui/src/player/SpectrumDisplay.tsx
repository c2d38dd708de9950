// The back end's live band levels as bars on a canvas, in the artwork's colours. The 40 ms poll
// runs while the display is mounted and its canvas in sight, and each answer is drawn as it arrives
// (levels change no faster), without waiting for an animation frame: a frame requested per answer
// keeps the web view's frame clock running. The canvas is touched only when what it shows changes:
// while it is in sight, and when a bar's height, the colours or its size change. Paused, the back
// end's levels decay to nothing: the poll goes on until every bar has fallen to its 2 px floor,
// then stops until the player plays again, since no answer could change the picture before that.
import { useEffect, useRef, useState } from "react";
import { barGeometry, barsAtRest, drawnHeights, smoothLevels } from "../lib/spectrum";
import { useWhileShown } from "../lib/useWhileShown";
import { release } from "../lib/canvas";
import { appStore, useAppStore, type Palette } from "../store/appStore";
import "./spectrum.css";

export const SPECTRUM_POLL_MS = 40;

/** What a canvas last showed: its pixel size, colours and bar heights. */
interface Drawn {
  width: number;
  height: number;
  palette: Palette | null;
  bars: number[];
}

/**
 * Draws the bars unless the canvas already shows them; false when the canvas has no size to draw
 * on.
 */
function drawBars(canvas: HTMLCanvasElement, bars: readonly number[], palette: Palette, drawn: Drawn): boolean {
  const ratio = window.devicePixelRatio || 1;
  const w = canvas.clientWidth;
  const h = canvas.clientHeight;
  if (w === 0 || h === 0) return false;
  const geometry = barGeometry(bars, w, h);
  const heights = drawnHeights(geometry, ratio);
  const width = Math.round(w * ratio);
  const height = Math.round(h * ratio);
  if (
    drawn.palette === palette && drawn.width === width && drawn.height === height &&
    canvas.width === width && canvas.height === height &&
    heights.length === drawn.bars.length && heights.every((v, i) => v === drawn.bars[i])
  )
    return true;
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
  }
  const ctx = canvas.getContext("2d");
  if (!ctx) return false;
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.clearRect(0, 0, w, h);
  const gradient = ctx.createLinearGradient(0, h, 0, 0);
  gradient.addColorStop(0, palette.darkVibrant);
  gradient.addColorStop(0.6, palette.vibrant);
  gradient.addColorStop(1, palette.lightVibrant);
  ctx.fillStyle = gradient;
  for (const bar of geometry) ctx.fillRect(bar.x, bar.y, bar.width, bar.height);
  Object.assign(drawn, { width, height, palette, bars: heights });
  return true;
}

export function SpectrumDisplay(props: { height?: number }) {
  const height = props.height ?? 96;
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const smoothed = useRef<number[]>([]);
  const latest = useRef<readonly number[]>([]);
  const drawn = useRef<Drawn>({ width: 0, height: 0, palette: null, bars: [] });
  // Scrolled out of sight, the display asks for nothing and draws nothing: no answer could change
  // what is seen. Back in sight the poll asks at once and the canvas catches up.
  // The ref is read by paint(), which the observer and the poll hold from their start; the state
  // starts and stops the poll.
  const inView = useRef(true);
  const [inSight, setInSight] = useState(true);
  const palette = useAppStore((s) => s.palette);
  const playing = useAppStore((s) => s.isPlaying);
  const paletteRef = useRef(palette);
  paletteRef.current = palette;
  // Paused with every bar at rest: nothing to ask until the player plays again.
  const [resting, setResting] = useState(false);
  if (playing && resting) setResting(false);

  const paint = () => {
    const canvas = canvasRef.current;
    if (!canvas || smoothed.current.length === 0) return;
    // At rest only once the canvas has a size: one without draws nothing yet. Out of sight the
    // floor is drawn when the canvas comes back into view.
    const sized = inView.current
      ? drawBars(canvas, smoothed.current, paletteRef.current, drawn.current)
      : canvas.clientWidth > 0 && canvas.clientHeight > 0;
    if (sized && !appStore.getState().isPlaying && barsAtRest(smoothed.current, latest.current, canvas.clientHeight))
      setResting(true);
  };

  useWhileShown(
    inSight && (playing || !resting) ? appStore.getState().requestSpectrum : null,
    (levels) => {
      if (!Array.isArray(levels) || levels.length === 0) return;
      latest.current = levels;
      smoothed.current = smoothLevels(smoothed.current, levels);
      paint();
    },
    { everyMs: SPECTRUM_POLL_MS, now: true },
  );

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas || typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver((entries) => {
      inView.current = entries.some((e) => e.isIntersecting);
      setInSight(inView.current);
      paint();
    });
    observer.observe(canvas);
    return () => observer.disconnect();
  }, []);

  // A canvas keeps its pixels until the script engine collects it, which may be minutes after the
  // view closed: every opening of the view would leave its bars behind until then.
  useEffect(() => {
    const canvas = canvasRef.current;
    return () => {
      if (canvas) release(canvas);
    };
  }, []);

  useEffect(paint, [palette]);

  return <canvas ref={canvasRef} className="spectrum" height={height} style={{ height: `${height}px` }} />;
}
