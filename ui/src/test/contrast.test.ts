import { describe, expect, it } from "vitest";
import { composite, contrastRatio, parseColour, relativeLuminance, type Rgba } from "./contrast";

const rgba = (r: number, g: number, b: number, a = 1): Rgba => ({ r, g, b, a });
const ratio = (fg: string, bg: string) => contrastRatio(parseColour(fg)!, parseColour(bg)!);

describe("colour texts", () => {
  it.each([
    ["#fff", rgba(255, 255, 255)],
    ["#0A0A0C", rgba(10, 10, 12)],
    ["#ff000080", rgba(255, 0, 0, 128 / 255)],
    ["#f008", rgba(255, 0, 0, 136 / 255)],
    ["rgb(29, 29, 31)", rgba(29, 29, 31)],
    ["rgba(255, 255, 255, 0.55)", rgba(255, 255, 255, 0.55)],
    ["rgb(10 20 30 / 50%)", rgba(10, 20, 30, 0.5)],
    ["rgba(0, 0, 0, 0)", rgba(0, 0, 0, 0)],
    ["transparent", rgba(0, 0, 0, 0)],
  ])("%s", (text, colour) => expect(parseColour(text)).toEqual(colour));

  it.each(["red", "#12345", "rgb(1, 2)", "hsl(0 0% 0%)", "rgb(a, b, c)", ""])("%s is not read", (text) =>
    expect(parseColour(text)).toBeNull(),
  );
});

describe("WCAG contrast", () => {
  it("luminance runs from 0 for black to 1 for white through the sRGB curve", () => {
    expect(relativeLuminance(rgba(0, 0, 0))).toBe(0);
    expect(relativeLuminance(rgba(255, 255, 255))).toBeCloseTo(1, 10);
    // Mid grey is far darker than half: the curve, not a straight line.
    expect(relativeLuminance(rgba(128, 128, 128))).toBeCloseTo(0.2159, 4);
  });

  it.each([
    ["#000000", "#ffffff", 21],
    ["#ffffff", "#000000", 21],
    ["#777777", "#ffffff", 4.48],
    ["#767676", "#ffffff", 4.54],
    ["#6e6e73", "#f7f7f8", 4.74],
    ["#86868b", "#f7f7f8", 3.38],
    ["#b5896b", "#0a0a0c", 6.36],
    ["#123456", "#123456", 1],
  ])("%s on %s is %s", (fg, bg, expected) => expect(ratio(fg, bg)).toBeCloseTo(expected, 2));

  it("translucent text is laid over its background first", () => {
    // White at 55 % over black is the grey #8c8c8c.
    expect(ratio("rgba(255, 255, 255, 0.55)", "#000000")).toBeCloseTo(ratio("#8c8c8c", "#000000"), 1);
    expect(ratio("rgba(0, 0, 0, 0)", "#ffffff")).toBe(1);
  });

  it("layers composite source-over, and the result is as opaque as both together", () => {
    expect(composite(rgba(255, 0, 0, 0.5), rgba(0, 0, 255))).toEqual(rgba(127.5, 0, 127.5, 1));
    expect(composite(rgba(0, 0, 0, 0.5), rgba(0, 0, 0, 0.5)).a).toBe(0.75);
    expect(composite(rgba(9, 9, 9, 0), rgba(0, 0, 0, 0))).toEqual(rgba(0, 0, 0, 0));
    expect(composite(rgba(10, 20, 30), rgba(200, 200, 200, 0.3))).toEqual(rgba(10, 20, 30, 1));
  });
});
