import { expect, it } from "vitest";
import { DEFAULT_PALETTE, paletteGradient, washColour } from "./palette";

const rgb = (hex: string) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)) as [number, number, number];
const spread = (hex: string) => Math.max(...rgb(hex)) - Math.min(...rgb(hex));

it.each([
  // Greys keep their grey under saturation; inverted, dark becomes light and light dark.
  { hex: "#808080", inverted: false, check: (out: string) => expect(out).toBe("#808080") },
  { hex: "#0a0a0a", inverted: true, check: (out: string) => expect(out).toBe("#f5f5f5") },
  { hex: "#f5f5f5", inverted: true, check: (out: string) => expect(out).toBe("#0a0a0a") },
  // A warm colour stays warm when inverted (lightness flips, hue does not) and gets more vivid.
  { hex: "#3a2a20", inverted: true, check: (out: string) => {
    const [r, g, b] = rgb(out);
    expect(r).toBeGreaterThan(b);
    expect(Math.min(r, g, b)).toBeGreaterThan(180);
  } },
  { hex: "#b5896b", inverted: false, check: (out: string) => expect(spread(out)).toBeGreaterThan(spread("#b5896b")) },
])("$hex (inverted: $inverted) through the wash's maps", ({ hex, inverted, check }) => {
  check(washColour(hex, { inverted, saturation: 1.1 }));
});

it("the wash's layers carry the mapped colours, their opacities and no other change", () => {
  const look = { inverted: true, saturation: 1.1 };
  const plain = paletteGradient(DEFAULT_PALETTE);
  const mapped = paletteGradient(DEFAULT_PALETTE, look);
  expect(mapped).toBe(plain.replace(/#[0-9a-f]{6}/gi, (hex) => washColour(hex, look)));
  expect(mapped).not.toBe(plain);
});
