// The back end's live band levels as bars on a canvas, in the artwork's colours. The 40 ms poll
// runs while the display is mounted, and the canvas is drawn once per answer (levels change no
// faster). Paused, the back end's levels decay to nothing: the poll goes on until every bar has
// fallen to its 2 px floor, then stops until the player plays again, since no answer could
// change the picture before that.
import { useEffect, useRef, useState } from "react";
import { barGeometry, barsAtRest, smoothLevels } from "../lib/spectrum";
import { useWhileShown } from "../lib/useWhileShown";
import { playerStore, usePlayer, type Palette } from "../store/player";
import "./spectrum.css";

export const SPECTRUM_POLL_MS = 40;

/** Draws the bars; false when the canvas has no size to draw on. */
function drawBars(canvas: HTMLCanvasElement, bars: readonly number[], palette: Palette): boolean {
  const ratio = window.devicePixelRatio || 1;
  const w = canvas.clientWidth;
  const h = canvas.clientHeight;
  if (w === 0 || h === 0) return false;
  if (canvas.width !== Math.round(w * ratio) || canvas.height !== Math.round(h * ratio)) {
    canvas.width = Math.round(w * ratio);
    canvas.height = Math.round(h * ratio);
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
  for (const bar of barGeometry(bars, w, h)) ctx.fillRect(bar.x, bar.y, bar.width, bar.height);
  return true;
}

export function SpectrumDisplay(props: { height?: number }) {
  const height = props.height ?? 96;
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const smoothed = useRef<number[]>([]);
  const latest = useRef<readonly number[]>([]);
  const frame = useRef(0);
  const palette = usePlayer((s) => s.palette);
  const playing = usePlayer((s) => s.isPlaying);
  const paletteRef = useRef(palette);
  paletteRef.current = palette;
  // Paused with every bar at rest: nothing to ask until the player plays again.
  const [resting, setResting] = useState(false);
  if (playing && resting) setResting(false);

  const paint = () => {
    if (frame.current !== 0) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = 0;
      const canvas = canvasRef.current;
      if (!canvas || smoothed.current.length === 0) return;
      // At rest only once the floor is on screen: a canvas without a size yet draws nothing.
      if (drawBars(canvas, smoothed.current, paletteRef.current) && !playerStore.getState().isPlaying &&
          barsAtRest(smoothed.current, latest.current, canvas.clientHeight))
        setResting(true);
    });
  };

  useWhileShown(
    playing || !resting ? playerStore.getState().requestSpectrum : null,
    (levels) => {
      if (!Array.isArray(levels) || levels.length === 0) return;
      latest.current = levels;
      smoothed.current = smoothLevels(smoothed.current, levels);
      paint();
    },
    { everyMs: SPECTRUM_POLL_MS },
  );

  useEffect(() => {
    paint();
    return () => {
      cancelAnimationFrame(frame.current);
      frame.current = 0;
    };
  }, [palette]);

  return <canvas ref={canvasRef} className="spectrum" height={height} style={{ height: `${height}px` }} />;
}
