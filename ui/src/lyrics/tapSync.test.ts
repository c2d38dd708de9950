import { describe, expect, it } from "vitest";
import { formatLrcTime, lrcText, stampedCount, startTapping, tap, undoTap } from "./tapSync";

describe("formatLrcTime", () => {
  it.each([
    [0, "00:00.00"],
    [9, "00:00.00"],
    [10, "00:00.01"],
    [62346, "01:02.34"],
    [187450, "03:07.45"],
    [599999, "09:59.99"],
    [7380000, "123:00.00"],
  ])("%i ms is %s", (ms, text) => {
    expect(formatLrcTime(ms)).toBe(text);
  });
});

describe("tapping", () => {
  it("stamps the rounded position, stops at the end, and undo steps back", () => {
    let s = startTapping(2);
    s = tap(s, 62.3456);
    expect(s).toEqual({ stamps: [62346, null], cursor: 1 });
    s = tap(s, 70);
    s = tap(s, 80);
    expect(s).toEqual({ stamps: [62346, 70000], cursor: 2 });
    s = undoTap(s);
    expect(s).toEqual({ stamps: [62346, null], cursor: 1 });
    s = undoTap(undoTap(s));
    expect(s).toEqual({ stamps: [null, null], cursor: 0 });
  });

  it("writes only stamped lines, in line order, without a final line feed", () => {
    const lines = ["one", "two", "three", "four", "five"];
    let s = startTapping(5);
    s = tap(tap(tap(s, 1.5), 4), 62.3456);
    expect(stampedCount(s)).toBe(3);
    expect(lrcText(lines, s.stamps)).toBe("[00:01.50]one\n[00:04.00]two\n[01:02.34]three");
    expect(lrcText(lines, [null, 5000, null, null, 9000])).toBe("[00:05.00]two\n[00:09.00]five");
    expect(lrcText(lines, startTapping(5).stamps)).toBe("");
  });
});
