import { describe, expect, it } from "vitest";
import { barGeometry, barsAtRest, drawnHeights, smoothLevels } from "./spectrum";

describe("spectrum", () => {
  it("rises fast and falls slowly, per frame, towards level × 1.8 clamped", () => {
    expect(smoothLevels([0], [1])[0]).toBeCloseTo(0.55);
    expect(smoothLevels([1], [0])[0]).toBeCloseTo(0.84);
    let bars = [0, 0, 0];
    for (let i = 0; i < 200; i++) bars = smoothLevels(bars, [0.6, 0.25, 0]);
    expect(bars[0]).toBeCloseTo(1);
    expect(bars[1]).toBeCloseTo(0.45);
    expect(bars[2]).toBe(0);
  });

  it("resizes to the answered levels; a missing bar starts at 0", () => {
    expect(smoothLevels([0.5], [0, 0.5])).toHaveLength(2);
    expect(smoothLevels([0.5, 0.5, 0.5], [0])).toHaveLength(1);
  });

  it("bars are 2 px apart, at least 1 px wide and 2 px high, standing on the bottom", () => {
    const bars = barGeometry([0, 0.5, 1], 104, 100);
    expect(bars.map((b) => [b.x, b.width, b.height, b.y])).toEqual([
      [0, 100 / 3, 2, 98],
      [100 / 3 + 2, 100 / 3, 50, 50],
      [200 / 3 + 4, 100 / 3, 100, 0],
    ]);
    const narrow = barGeometry(Array(32).fill(0), 40, 96);
    expect(narrow[0]!.width).toBe(1);
    expect(narrow[31]!.x).toBe(93); // the tail runs off the right edge
  });

  it("a bar a hair above its floor never looks drawn the same as one at it, at any pixel ratio", () => {
    for (const ratio of [1, 1.25, 2]) {
      const [floor, hair, barely] = drawnHeights(barGeometry([0, 2.005 / 100, (2 + 1 / 64) / 100], 100, 100), ratio);
      expect(hair, `ratio ${ratio}`).toBeGreaterThan(floor!);
      expect(barely, `ratio ${ratio}`).toBeGreaterThan(floor!);
    }
    // Below a 64th of a device pixel, moves of a standing bar are not redrawn.
    const [a, b] = drawnHeights(barGeometry([50.3 / 100, 50.301 / 100], 100, 100), 1);
    expect(a).toBe(b);
  });

  it("bars rest once every bar is at the 2 px floor and no level's target lifts one above it", () => {
    const h = 100; // the floor is 0.02
    const cases: [number[], number[], boolean][] = [
      [[0, 0.02], [0, 0.011], true], // 0.011 × 1.8 is just under the floor
      [[0, 0.021], [0, 0], false], // a bar still above it
      [[0, 0], [0, 0.012], false], // a level that still raises one
      [[0, 0], [0, NaN], true], // a non-number counts as 0
      [[], [], false], // no answer yet: nothing is drawn
      [[0], [0, 0], false], // not yet smoothed to this answer's length
    ];
    for (const [smoothed, levels, rest] of cases) expect(barsAtRest(smoothed, levels, h), `${smoothed} ${levels}`).toBe(rest);
  });
});
