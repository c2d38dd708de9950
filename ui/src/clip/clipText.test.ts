import { describe, expect, it } from "vitest";
import { clipFileName, formatClipTime, isExportable, isValidSection } from "./clipText";

describe("formatClipTime", () => {
  it.each([
    [null, "--:--"],
    [Number.NaN, "--:--"],
    [Number.POSITIVE_INFINITY, "--:--"],
    [0, "0:00.00"],
    [65.25, "1:05.25"],
    [59.999, "0:59.99"],
    [12.7, "0:12.70"],
    [0.29, "0:00.29"],
    [45.2, "0:45.20"],
    [600, "10:00.00"],
    [3725.5, "62:05.50"],
  ])("%s is %s", (seconds, text) => {
    expect(formatClipTime(seconds)).toBe(text);
  });
});

describe("clipFileName", () => {
  it.each([
    ["Blue Moon (live)", 12.7, 45.2, "Blue_Moon_live__12-45.wav"],
    ["Ωμέγα", 0.4, 5.9, "__0-5.wav"],
    ["", 0.4, 5.9, "clip_0-5.wav"],
    ["a".repeat(60), 61, 62.5, `${"a".repeat(48)}_61-62.wav`],
    ["Track_01.final-mix", 1, 2, "Track_01.final-mix_1-2.wav"],
    ["AC/DC: Live!", 3, 4, "AC_DC_Live__3-4.wav"],
    ["../../etc/passwd", 0, 1, ".._.._etc_passwd_0-1.wav"],
  ])("%j from %f to %f is %s", (title, a, b, name) => {
    expect(clipFileName(title, a, b)).toBe(name);
  });
});

describe("section", () => {
  it.each([
    [null, null, "local", false, false],
    [10, null, "local", false, false],
    [null, 10, "local", false, false],
    [30, 30, "local", false, false],
    [40, 30, "local", false, false],
    [30, 30.01, "local", true, true],
    [12, 45, "stream", true, false],
    [0, 5, undefined, true, false],
  ])("A %s, B %s, %s: valid %s, exportable %s", (a, b, source, valid, exportable) => {
    expect(isValidSection(a, b)).toBe(valid);
    expect(isExportable(a, b, source)).toBe(exportable);
  });
});
