// The build keeps four of the icon set's six weights (scripts/icon-weights.ts): the kept ones must
// come through as the library wrote them, and none the page draws may be left out.
import { describe, expect, it } from "vitest";
import { ICON_WEIGHTS, keepWeights } from "../../scripts/icon-weights";

// The page's type set has no Node modules, hence the untyped import (as in palette.test.ts).
const fs = (await import(/* @vite-ignore */ `node:${"fs"}`)) as {
  readFileSync(path: URL, encoding: "utf8"): string;
  readdirSync(path: URL, options: { recursive: true }): string[];
};
const here = import.meta.url;
const src = new URL("..", here);
const def = (name: string) => fs.readFileSync(new URL(`../../node_modules/@phosphor-icons/react/dist/defs/${name}`, here), "utf8");
const weightsIn = (code: string) => [...code.matchAll(/\[\s*"([a-z]+)",/g)].map((m) => m[1]);
const sources = () =>
  fs.readdirSync(src, { recursive: true }).filter((f) => /\.tsx?$/.test(f) && !/\.test\./.test(f)).map((f) => new URL(f, `${src}/`));

describe("icon weights", () => {
  it("keeps the named weights of every icon as they were and drops the others", () => {
    for (const name of ["Play.es.js", "Heart.es.js", "Repeat.es.js"]) {
      const code = def(name);
      const kept = keepWeights(code, ICON_WEIGHTS);
      expect(weightsIn(code)).toEqual(["bold", "duotone", "fill", "light", "regular", "thin"]);
      expect(weightsIn(kept)).toEqual(["bold", "duotone", "fill", "regular"]);
      // Each kept element's text is the library's own.
      for (const path of code.match(/d: "[^"]+"/g)!.filter((d: string) => kept.includes(d)))
        expect(kept.split(path).length).toBe(code.split(path).length);
      expect(() => new Function(kept.replace(/^import .*$/m, "").replace(/export \{[^}]*\};?/, ""))).not.toThrow();
    }
  });

  it("stops the build on a module of another shape", () => {
    expect(() => keepWeights("export default new Set();", ICON_WEIGHTS)).toThrow(/no map of weights/);
    expect(() => keepWeights('const a = new Map([["thin", 1]]);', ICON_WEIGHTS)).toThrow(/none of the kept/);
  });

  it("keeps every weight the page's sources name", () => {
    const named = new Set<string>();
    for (const file of sources()) {
      const text = fs.readFileSync(file, "utf8");
      for (const m of text.matchAll(/weight=(?:"(\w+)"|\{([^}]*)\})|[wW]eight\??:\s*((?:"\w+"\s*\|?\s*)+)/g))
        for (const w of (m[1] ? `"${m[1]}"` : (m[2] ?? m[3])!).matchAll(/"(\w+)"/g)) named.add(w[1]!);
    }
    expect(named.size).toBeGreaterThan(0);
    for (const w of named) expect(ICON_WEIGHTS).toContain(w);
  });
});
