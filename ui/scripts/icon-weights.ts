// Keeps only the named weights in one of the icon set's definition modules, which hold one
// `new Map([["bold", element], ["duotone", element], ...])` per icon. A module of another shape is
// an error, so that a change in the icon set stops the build rather than dropping its icons.
const ENTRY = /\[\s*"([a-z]+)",/g;

// The icon set ships each icon in six weights, built as elements when its module runs; the page
// draws its icons in these four (a weight left out draws nothing).
export const ICON_WEIGHTS: readonly string[] = ["regular", "bold", "fill", "duotone"];

// The index just past the bracket that closes the one at `open`, skipping string contents.
function closing(code: string, open: number): number {
  let depth = 0;
  for (let i = open; i < code.length; i++) {
    const c = code[i];
    if (c === '"') {
      i = code.indexOf('"', i + 1);
      if (i < 0) break;
    } else if (c === "[") depth++;
    else if (c === "]" && --depth === 0) return i + 1;
  }
  throw new Error("icon weights: an unclosed weight entry");
}

export function keepWeights(code: string, weights: readonly string[]): string {
  const start = code.indexOf("new Map([");
  if (start < 0) throw new Error("icon weights: no map of weights in the icon's module");
  let out = code.slice(0, start + "new Map([".length);
  let at = out.length;
  let found = 0;
  ENTRY.lastIndex = at;
  for (let m = ENTRY.exec(code); m && /^[\s,]*$/.test(code.slice(at, m.index)); m = ENTRY.exec(code)) {
    const end = closing(code, m.index);
    if (weights.includes(m[1]!)) out += (found++ ? "," : "") + code.slice(m.index, end);
    at = end;
    ENTRY.lastIndex = end;
  }
  if (found === 0) throw new Error("icon weights: none of the kept weights in the icon's module");
  return out + code.slice(at).replace(/^[\s,]*/, "\n");
}
