// The palettes as the stylesheets define them: every text colour meets AA on every surface it is
// drawn on, in both themes. The real-window suite measures the same over the artwork's wash.
import { describe, expect, it } from "vitest";
import { AA_TEXT, composite, contrastRatio, parseColour, type Rgba } from "../test/contrast";

// The stylesheets as written: the test runner hands CSS imports over empty, even raw ones, and the
// page's type set has no Node modules, hence the untyped import.
const fs = (await import(/* @vite-ignore */ `node:${"fs"}`)) as { readFileSync(path: URL, encoding: "utf8"): string };
const stylesheet = (name: string) => fs.readFileSync(new URL(name, import.meta.url), "utf8");
const tokensCss = stylesheet("./tokens.css");
const layoutCss = stylesheet("./layout.css");

/** The custom properties declared in the block that opens with `selector {`. */
function block(css: string, selector: string): Record<string, string> {
  const start = css.indexOf(`${selector} {`);
  if (start < 0) throw new Error(`no block ${selector}`);
  const body = css.slice(start, css.indexOf("}", start));
  return Object.fromEntries([...body.matchAll(/(--[\w-]+):\s*([^;]+);/g)].map((m) => [m[1], m[2]!.trim()]));
}

const dark = block(tokensCss, ":root");
const light = { ...dark, ...block(tokensCss, 'html[data-theme="light"]') };
// The title bar and the player bar keep dark tokens over their own dark translucent strip.
const bars = block(layoutCss, ".titlebar,\n.player-bar");
const BAR_STRIP = "rgba(10, 10, 12, 0.85)";

const colour = (text: string): Rgba => {
  const c = parseColour(text);
  if (!c) throw new Error(`not a colour: ${text}`);
  return c;
};
/** Layers listed bottom first, laid over black (nothing is drawn under the page). */
const stack = (...layers: string[]): Rgba =>
  layers.reduce((under, layer) => composite(colour(layer), under), { r: 0, g: 0, b: 0, a: 1 });

const TEXT = ["--fg", "--fg-muted", "--fg-subtle", "--accent-text", "--danger-text", "--success-text", "--warn-text"];

describe.each([
  ["dark", dark],
  ["light", light],
])("the %s palette", (_theme, t) => {
  const surfaces: [string, Rgba][] = [
    ["the page", stack(t["--bg"]!)],
    ["a raised panel", stack(t["--bg-elevated"]!)],
    ["a card on the page", stack(t["--bg"]!, t["--surface-strong"]!)],
    ["a tinted accent row", stack(t["--bg"]!, t["--accent-pink-soft"]!)],
  ];
  it.each(TEXT)("%s reads on every surface", (token) => {
    for (const [where, bg] of surfaces) {
      const ratio = contrastRatio(colour(t[token]!), bg);
      expect(ratio, `${token} on ${where}`).toBeGreaterThanOrEqual(AA_TEXT);
    }
  });

  it.each([
    ["--danger-text", "--danger-soft"],
    ["--success-text", "--success-soft"],
    ["--warn-text", "--warn-soft"],
  ])("%s reads in its %s box on the page and on a card", (text, box) => {
    for (const under of [[t["--bg"]!], [t["--bg"]!, t["--surface-strong"]!]]) {
      expect(contrastRatio(colour(t[text]!), stack(...under, t[box]!))).toBeGreaterThanOrEqual(AA_TEXT);
    }
  });

  it("text on the accent fill and the bars' texts over their strip read", () => {
    expect(contrastRatio(colour("#0a0a0c"), stack(t["--accent-pink"]!))).toBeGreaterThanOrEqual(AA_TEXT);
    const strip = stack(t["--bg"]!, BAR_STRIP);
    for (const token of TEXT.filter((name) => name in bars)) {
      expect(contrastRatio(colour(bars[token]!), strip), `${token} in the bars`).toBeGreaterThanOrEqual(AA_TEXT);
    }
  });
});

it("the bars override every text token the views use", () => {
  expect(TEXT.filter((name) => !(name in bars))).toEqual([]);
});
