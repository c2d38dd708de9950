import { describe, expect, it } from "vitest";
import { barFraction, durationText, formatClock } from "./format";

describe("clock and duration texts", () => {
  it.each([
    [0, "0:00"],
    [187.9, "3:07"],
    [4503, "75:03"],
    [-5, "0:00"],
    [Number.NaN, "0:00"],
    [Number.POSITIVE_INFINITY, "0:00"],
  ])("formatClock(%s) = %s", (s, text) => expect(formatClock(s)).toBe(text));

  it.each([
    [null, "—"],
    [0, "—"],
    [-1, "—"],
    [65, "1:05"],
  ])("durationText(%s) = %s", (s, text) => expect(durationText(s)).toBe(text));

  it("a click's fraction of a bar stays within 0 and 1", () => {
    expect(barFraction(150, 100, 200)).toBe(0.25);
    expect(barFraction(50, 100, 200)).toBe(0);
    expect(barFraction(400, 100, 200)).toBe(1);
    expect(barFraction(10, 0, 0)).toBe(0);
  });
});
