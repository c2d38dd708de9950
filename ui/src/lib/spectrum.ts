// The spectrum display's arithmetic: per-frame smoothing of the bars and their geometry.

export const ATTACK = 0.55;
export const RELEASE = 0.16;
export const GAP_PX = 2;

/** One animation frame: each bar moves towards its level × 1.8 (clamped), fast up, slow down. */
export function smoothLevels(previous: readonly number[], levels: readonly number[]): number[] {
  return levels.map((level, k) => {
    const target = Math.min(1, Math.max(0, (Number.isFinite(level) ? level : 0) * 1.8));
    const current = previous[k] ?? 0;
    const rate = target > current ? ATTACK : RELEASE;
    return current + (target - current) * rate;
  });
}

export interface Bar {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The rectangles of n bars on a w × h canvas (CSS pixels), at least 1 px wide and 2 px high. */
export function barGeometry(smoothed: readonly number[], w: number, h: number): Bar[] {
  const n = smoothed.length;
  const width = Math.max(1, (w - GAP_PX * (n - 1)) / n);
  return smoothed.map((value, i) => {
    const height = Math.max(2, value * h);
    return { x: i * (width + GAP_PX), y: h - height, width, height };
  });
}

/**
 * What a canvas showing these bars looks like, one number per bar: heights in 64ths of a device
 * pixel, rounded up. An antialiased top edge shows smaller moves than a pixel, and a bar a hair
 * above its floor must not count as at it, or its faint edge would stay once it falls.
 */
export function drawnHeights(bars: readonly Bar[], ratio: number): number[] {
  return bars.map((bar) => Math.ceil(bar.height * ratio * 64));
}

/**
 * Whether bars smoothed from these levels stay at their 2 px floor for as long as the player is
 * paused: every bar is at the floor, and no level's target lifts one above it. Paused, the back
 * end's levels only fall, so no later answer can change the picture.
 */
export function barsAtRest(smoothed: readonly number[], levels: readonly number[], h: number): boolean {
  if (levels.length === 0 || smoothed.length !== levels.length) return false;
  const floor = 2 / h;
  return smoothed.every((v) => v <= floor) && levels.every((l) => !(Number.isFinite(l) && l * 1.8 > floor));
}
