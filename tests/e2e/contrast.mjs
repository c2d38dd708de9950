// The text-contrast walk run inside the real page: the tests' contrast module
// (ui/src/test/contrast.ts, compiled here) plus a walk over every element that draws text.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import ts from "../../ui/node_modules/typescript/lib/typescript.js";

const moduleFile = fileURLToPath(new URL("../../ui/src/test/contrast.ts", import.meta.url));

// The module as a plain script: its exports become functions in the walk's scope.
export const CONTRAST_MODULE = ts
  .transpileModule(readFileSync(moduleFile, "utf8"), {
    compilerOptions: { target: ts.ScriptTarget.ES2022, module: ts.ModuleKind.ESNext },
  })
  .outputText.replace(/^export /gm, "");

// In the page: returns { checked, offenders, skipped, worst } for the elements under `arguments[0]`
// (a selector) with `arguments[1]` as the least ratio. `arguments[2]`, when given, is
// { selector, least }: graphics under the root (icons drawn in their colour) judged the same way
// against their own least ratio.
//
// The background behind a text is every layer up the tree until one is opaque, laid over the
// page's background. A gradient counts as each of its colour stops (the worst one decides); an
// image cannot be decided and its texts are listed as skipped. The artwork wash (.palette-bg, a
// layer under its parent's other children) is computed from its gradients at the corners and the
// centre of the text's box, through the layer's filter and opacity.
// Inactive controls (disabled) are exempt. Placeholders take their colour from the stylesheet's
// ::placeholder rules, resolving custom properties on the input.
const WALK = `
  const [rootSelector, least, graphics] = arguments;
  const OPAQUE_BLACK = { r: 0, g: 0, b: 0, a: 1 };
  const text = (c) => "rgba(" + [c.r, c.g, c.b].map(Math.round).join(",") + "," + +c.a.toFixed(2) + ")";
  const colours = (value) => (value.match(/rgba?\\([^)]*\\)|#[0-9a-f]{3,8}\\b|transparent/gi) || []).map(parseColour).filter(Boolean);

  // The CSS filter functions the wash uses, as colour maps (Filter Effects' matrices).
  const matrix = (m) => (c) => ({ r: m[0] * c.r + m[1] * c.g + m[2] * c.b, g: m[3] * c.r + m[4] * c.g + m[5] * c.b,
                                  b: m[6] * c.r + m[7] * c.g + m[8] * c.b, a: c.a });
  const clamp = (c) => ({ r: Math.min(255, Math.max(0, c.r)), g: Math.min(255, Math.max(0, c.g)), b: Math.min(255, Math.max(0, c.b)), a: c.a });
  const FILTERS = {
    opacity: (x) => (c) => ({ ...c, a: c.a * x }),
    invert: (x) => (c) => ({ r: c.r + (255 - 2 * c.r) * x, g: c.g + (255 - 2 * c.g) * x, b: c.b + (255 - 2 * c.b) * x, a: c.a }),
    saturate: (s) => matrix([.213 + .787 * s, .715 - .715 * s, .072 - .072 * s, .213 - .213 * s, .715 + .285 * s, .072 - .072 * s,
                             .213 - .213 * s, .715 - .715 * s, .072 + .928 * s]),
    "hue-rotate": (deg) => { const a = deg * Math.PI / 180, cos = Math.cos(a), sin = Math.sin(a);
      return matrix([.213 + cos * .787 - sin * .213, .715 - cos * .715 - sin * .715, .072 - cos * .072 + sin * .928,
                     .213 - cos * .213 + sin * .143, .715 + cos * .285 + sin * .140, .072 - cos * .072 - sin * .283,
                     .213 - cos * .213 - sin * .787, .715 - cos * .715 + sin * .715, .072 + cos * .928 + sin * .072]); },
  };
  const filterOf = (value) => {
    const steps = [...value.matchAll(/([a-z-]+)\\(([-\\d.]+)/g)].map(([, name, n]) => FILTERS[name]?.(parseFloat(n)) ?? null);
    if (steps.includes(null)) return null;
    return (c) => steps.reduce((acc, step) => clamp(step(acc)), c);
  };

  // Images sized well below the box (a dropdown's arrow) are drawn beside the text, not under it.
  const decoration = (el, s) => {
    const box = el.getBoundingClientRect();
    return s.backgroundSize.split(",").every((size) => {
      const [w, h = w] = size.trim().split(/\\s+/);
      return /px$/.test(w) && /px$/.test(h) && (parseFloat(w) < box.width / 2 || parseFloat(h) < box.height / 2);
    });
  };

  // One layer as the colours it may show behind a text; null when it cannot be decided.
  const layerOf = (el) => {
    const s = getComputedStyle(el);
    const base = parseColour(s.backgroundColor) || { r: 0, g: 0, b: 0, a: 0 };
    if (s.backgroundImage === "none" || decoration(el, s)) return [base];
    if (/url\\(/.test(s.backgroundImage)) return null;
    return colours(s.backgroundImage).map((stop) => composite(stop, base));
  };
  // The wash's colour at a point: four radial layers "at X% Y%, colour 0px, transparent 50%" (an
  // ellipse sized to the farthest corner) over a top-to-bottom linear gradient of two stops.
  const fadeTo = (c, t) => ({ ...c, a: c.a * Math.min(1, Math.max(0, t)) });
  const mixStops = (from, to, t) => {
    const a = from.a + (to.a - from.a) * t;
    const channel = (k) => (a === 0 ? 0 : (from[k] * from.a + (to[k] * to.a - from[k] * from.a) * t) / a);
    return { r: channel("r"), g: channel("g"), b: channel("b"), a };
  };
  const washAt = (layers, box, x, y) => {
    const px = x - box.left, py = y - box.top, w = box.width, h = box.height;
    let colour = mixStops(layers.floor, layers.ceiling, Math.min(1, Math.max(0, py / h)));
    for (const { cx, cy, stop } of [...layers.radials].reverse()) {
      const centreX = cx * w, centreY = cy * h;
      const rx = Math.max(1, Math.min(centreX, w - centreX)), ry = Math.max(1, Math.min(centreY, h - centreY));
      const dx = Math.max(centreX, w - centreX), dy = Math.max(centreY, h - centreY);
      const scale = Math.hypot(dx / rx, dy / ry);
      const t = Math.hypot((px - centreX) / (rx * scale), (py - centreY) / (ry * scale));
      colour = composite(fadeTo(stop, 1 - t / 0.5), colour);
    }
    return colour;
  };
  // The wash behind an element's box (its corners and centre), through the layer's filter and opacity.
  const washOf = (wash, el) => {
    const s = getComputedStyle(wash);
    const stops = colours(s.backgroundImage);
    const centres = [...s.backgroundImage.matchAll(/radial-gradient\\(at ([\\d.]+)% ([\\d.]+)%/g)];
    if (stops.length !== 10 || centres.length !== 4) return null;
    const layers = { floor: stops[8], ceiling: stops[9],
      radials: centres.map(([, x, y], i) => ({ cx: x / 100, cy: y / 100, stop: stops[2 * i] })) };
    const filter = s.filter === "none" ? (c) => c : filterOf(s.filter);
    if (!filter) return null;
    const opacity = parseFloat(s.opacity);
    const box = wash.getBoundingClientRect(), r = el.getBoundingClientRect();
    const clampX = (x) => Math.min(box.right, Math.max(box.left, x)), clampY = (y) => Math.min(box.bottom, Math.max(box.top, y));
    return [[r.left, r.top], [r.right, r.top], [r.left, r.bottom], [r.right, r.bottom], [(r.left + r.right) / 2, (r.top + r.bottom) / 2]]
      .map(([x, y]) => { const f = filter(washAt(layers, box, clampX(x), clampY(y))); return { ...f, a: f.a * opacity }; });
  };

  // Every colour the text may be drawn on, or a reason why that cannot be told.
  const backgroundsOf = (el) => {
    const layers = [];
    for (let node = el; node && node !== document.documentElement; node = node.parentElement) {
      const layer = layerOf(node);
      if (!layer) return { undecided: "background image on " + (node.className || node.tagName) };
      // A wash lies over its parent's background and under the parent's other children.
      const wash = [...node.children].find((c) => c.classList.contains("palette-bg") && !c.contains(el));
      if (wash) {
        const washLayer = washOf(wash, el);
        if (!washLayer) return { undecided: "artwork wash" };
        layers.push(washLayer);
      }
      layers.push(layer);
      if (layer.every((c) => c.a >= 1)) break;
    }
    let under = [OPAQUE_BLACK];
    const page = parseColour(getComputedStyle(document.body).backgroundColor);
    if (page && page.a > 0) under = [composite(page, OPAQUE_BLACK)];
    for (const layer of layers.reverse()) {
      under = under.flatMap((u) => layer.map((c) => composite(c, u)));
      under = [...new Map(under.map((c) => [text(c), c])).values()];
    }
    return { colours: under };
  };

  const fade = (el) => { let o = 1; for (let n = el; n; n = n.parentElement) o *= parseFloat(getComputedStyle(n).opacity); return o; };
  const shown = (el) => { const r = el.getBoundingClientRect(); const s = getComputedStyle(el);
    return r.width > 0 && r.height > 0 && s.visibility === "visible" && fade(el) > 0.05; };

  const placeholderRules = [];
  const collect = (rules) => { for (const rule of rules) {
    if (rule.cssRules) collect(rule.cssRules);
    if (rule.selectorText?.includes("::placeholder") && rule.style.color) placeholderRules.push(rule);
  } };
  for (const sheet of document.styleSheets) { try { collect(sheet.cssRules); } catch {} }
  const placeholderColour = (input) => {
    let found = "darkgray";
    for (const rule of placeholderRules) for (const part of rule.selectorText.split(",")) {
      if (!part.includes("::placeholder")) continue;
      const owner = part.replace("::placeholder", "").trim() || "*";
      if (!input.matches(owner)) continue;
      found = rule.style.color.replace(/var\\((--[\\w-]+)\\)/g, (_, name) => getComputedStyle(input).getPropertyValue(name).trim());
    }
    return parseColour(found) ?? parseColour("#a9a9a9");
  };

  const label = (el) => el.tagName.toLowerCase() + (el.className && typeof el.className === "string" ? "." + el.className.trim().split(/\\s+/).join(".") : "");
  const offenders = [], skipped = [];
  let checked = 0, worst = null;
  const judge = (el, what, fg, bound = least) => {
    const found = backgroundsOf(el);
    if (found.undecided) { skipped.push(label(el) + " " + JSON.stringify(what) + ": " + found.undecided); return; }
    const faded = { ...fg, a: fg.a * fade(el) };
    for (const bg of found.colours) {
      const ratio = contrastRatio(faded, bg);
      checked++;
      const entry = { element: label(el), text: what.slice(0, 40), fg: text(faded), bg: text(bg), ratio: +ratio.toFixed(2) };
      if (!worst || ratio < worst.ratio) worst = entry;
      if (ratio < bound) { offenders.push(entry); break; }
    }
  };

  for (const el of document.querySelectorAll(rootSelector + " *")) {
    if (!shown(el) || el.closest(":disabled, [aria-disabled=true]")) continue;
    const s = getComputedStyle(el);
    const own = [...el.childNodes].filter((n) => n.nodeType === 3).map((n) => n.textContent.trim()).join(" ").trim();
    const fg = parseColour(s.color);
    if (!fg) {
      if (own) skipped.push(label(el) + ": colour " + s.color + " not read");
      continue;
    }
    if (own) judge(el, own, fg);
    if ((el.tagName === "INPUT" || el.tagName === "TEXTAREA") && el.type !== "range" && el.type !== "checkbox") {
      if (el.value) judge(el, el.value, fg);
      else if (el.placeholder) judge(el, "placeholder " + el.placeholder, placeholderColour(el));
    }
    if (el.tagName === "SELECT" && el.selectedOptions[0]) judge(el, el.selectedOptions[0].textContent, fg);
  }
  if (graphics) for (const el of document.querySelectorAll(rootSelector + " " + graphics.selector)) {
    const fg = parseColour(getComputedStyle(el).color);
    if (shown(el) && fg) judge(el, "graphic", fg, graphics.least);
  }
  return { checked, offenders, skipped, worst };
`;

export const CONTRAST_WALK = `${CONTRAST_MODULE}\n${WALK}`;

// Colours change with a short transition; a measurement waits until none is running. A change's
// transitions start with the next style update, so the wait begins after two frames.
export async function coloursSettled(session) {
  await session.execAsync(`const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`);
  await session.waitFor(`return document.getAnimations().every((a) => !(a instanceof CSSTransition) || a.playState !== "running" ||
     !/color|background|border/.test(a.transitionProperty));`);
}

// The same module for this process, to judge pixels read from the screen.
export const contrast = await import(`data:text/javascript,${encodeURIComponent(CONTRAST_MODULE.replace(/^(function|const) /gm, "export $1 "))}`);
