// The back end's live band levels as bars on a canvas, in the artwork's colours. The 40 ms poll
// and the frame loop live exactly as long as the display is mounted.
import { useEffect, useRef } from "react";
import { barGeometry, smoothLevels } from "../lib/spectrum";
import { useWhileShown } from "../lib/useWhileShown";
import { playerStore, usePlayer } from "../store/player";
import "./spectrum.css";

export const SPECTRUM_POLL_MS = 40;

export function SpectrumDisplay(props: { height?: number }) {
  const height = props.height ?? 96;
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const latest = useRef<number[]>([]);
  const smoothed = useRef<number[]>([]);
  const palette = usePlayer((s) => s.palette);

  useWhileShown(
    playerStore.getState().requestSpectrum,
    (levels) => {
      if (Array.isArray(levels)) latest.current = levels;
    },
    { everyMs: SPECTRUM_POLL_MS },
  );

  useEffect(() => {
    let frame = 0;
    const draw = () => {
      frame = requestAnimationFrame(draw);
      const canvas = canvasRef.current;
      const levels = latest.current;
      if (!canvas || levels.length === 0) return;
      smoothed.current = smoothLevels(smoothed.current, levels);
      const ratio = window.devicePixelRatio || 1;
      const w = canvas.clientWidth;
      const h = canvas.clientHeight;
      if (w === 0 || h === 0) return;
      if (canvas.width !== Math.round(w * ratio) || canvas.height !== Math.round(h * ratio)) {
        canvas.width = Math.round(w * ratio);
        canvas.height = Math.round(h * ratio);
      }
      const ctx = canvas.getContext("2d");
      if (!ctx) return;
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
      ctx.clearRect(0, 0, w, h);
      const gradient = ctx.createLinearGradient(0, h, 0, 0);
      gradient.addColorStop(0, palette.darkVibrant);
      gradient.addColorStop(0.6, palette.vibrant);
      gradient.addColorStop(1, palette.lightVibrant);
      ctx.fillStyle = gradient;
      for (const bar of barGeometry(smoothed.current, w, h)) ctx.fillRect(bar.x, bar.y, bar.width, bar.height);
    };
    frame = requestAnimationFrame(draw);
    return () => cancelAnimationFrame(frame);
  }, [palette]);

  return <canvas ref={canvasRef} className="spectrum" height={height} style={{ height: `${height}px` }} />;
}
