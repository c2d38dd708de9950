// The whole program from the keyboard alone, in the real window: Tab through the welcome, the
// pairing, every view of both workspaces and every layer over them, in English and Japanese, at
// 720×480 and 1920×1080. Every control the focus reaches must show it (the pixels around it change
// by at least 3:1, the least contrast for what is not text, on all four sides), must have a name
// in the page's language, and no key press that acts (Enter, Escape, a form's submit) may drop the
// focus on the page itself. Screenshots of focused controls in both themes land in the output.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { contrast } from "./contrast.mjs";
import { answer, startFakeService } from "./fake-service.mjs";
import { makeTone } from "./journey-rig.mjs";
import { decodePng } from "./png.mjs";
import { freshHome, settleDemo, startConfigured } from "./webdriver.mjs";

const tmp = process.env.VZ_E2E_TMP;
const out = process.env.VZ_E2E_OUT;
const library = `${tmp}/walk-library`;
const folder = `${tmp}/walk-folder`;
const SIGNATURE = "0x" + "b2".repeat(65);
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
const NON_TEXT = 3;  // the least contrast of a focus indicator against its unfocused look
const PASSWORD = "walk-vault-pass";

// Texts that are the user's data (titles, names, lyrics), names of things (networks, tokens) or
// labels shown untranslated in every language (the radio's genres, the back end's "Unknown
// artist", and the contacts' "Remove", whose tooltip and name the address book fixes): a name
// made of them is in no language.
const DATA = ["Harbour Lights", "Quiet Tide", "Ada Brisk", "Glass Orchard", "gated", "morning light", "open sea", "Walk",
  "鍵", "予備", "友", "Polygon", "Amoy", "testnet", "WEXA", "POL", "VevoZodid", "Unknown artist",
  "Pop", "Hip-hop", "Rock", "Jazz", "Electronic", "Classical", "K-pop", "Indie", "Remove"];

let session;
let service;
let paired = false;
/** Presses each key in turn; a list presses its keys together (a modifier first). */
const press = (...keys) => session.press(...keys);

/** Types text as key presses into whatever has the focus. */
async function typeText(text) {
  await session.cmd("POST", "/actions", {
    actions: [{ type: "key", id: "keyboard", actions: [...text].flatMap((value) => [{ type: "keyDown", value }, { type: "keyUp", value }]) }],
  });
  await session.cmd("DELETE", "/actions");
}

// What has the focus, as the walk needs it: null for the page itself.
const FOCUSED = `
  const e = document.activeElement;
  if (!e || e === document.body || e === document.documentElement) return null;
  if (!e.dataset.walk) e.dataset.walk = String(window.__walkSeq = (window.__walkSeq || 0) + 1);
  const textOf = (node, skip) => [...node.childNodes].map((c) => c === skip ? "" : c.nodeType === 3 ? c.textContent :
    c.nodeType === 1 && c.getAttribute("aria-hidden") !== "true" && !/^(SELECT|OPTION|svg)$/i.test(c.tagName) ? " " + textOf(c, skip) + " " : "")
    .join("").replace(/\\s+/g, " ").trim();
  const name = (() => {
    const by = e.getAttribute("aria-labelledby");
    if (by) return by.split(/\\s+/).map((id) => document.getElementById(id)?.textContent ?? "").join(" ").trim();
    const label = e.getAttribute("aria-label")?.trim();
    if (label) return label;
    if (e.matches("input, select, textarea")) {
      const own = e.id && document.querySelector('label[for="' + CSS.escape(e.id) + '"]');
      if (own) return textOf(own);
      const around = e.closest("label");
      if (around && textOf(around, e)) return textOf(around, e);
      return (e.title || e.placeholder || "").trim();
    }
    const role = e.getAttribute("role");
    if (e.matches("button, a[href]") || ["button", "option", "radio", "tab", "link", "menuitem", "checkbox", "switch"].includes(role)) {
      const text = textOf(e);
      if (text) return text;
    }
    return (e.title || "").trim();
  })();
  const ring = (e.closest(".wl-words__cell") ?? e).getBoundingClientRect();
  const stops = [...document.querySelectorAll("a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]")]
    .filter((x) => x.tabIndex >= 0 && x.getClientRects().length > 0);
  return { id: e.dataset.walk, name, tag: e.tagName.toLowerCase(), cls: typeof e.className === "string" ? e.className : "",
           role: e.getAttribute("role"), lang: document.documentElement.lang, layer: e.closest("[role=dialog]")?.getAttribute("aria-label") ?? null,
           visible: e.matches(":focus-visible"), last: stops.at(-1) === e,
           box: { x: ring.left, y: ring.top, w: ring.width, h: ring.height }, width: innerWidth, height: innerHeight };`;

const focused = () => session.exec(FOCUSED);

/** Fails unless something other than the page has the focus, after `what`; waits while it moves. */
async function focusKept(what) {
  let now = null;
  for (const deadline = Date.now() + 5000; Date.now() < deadline; await sleep(25)) {
    now = await focused();
    if (now) return now;
  }
  assert.fail(`after ${what} the focus is on the page itself`);
}

/** Presses Tab until the focused control satisfies `test` (a script on `e`); answers its details. */
async function tabTo(test, what, limit = 80) {
  for (let i = 0; i < limit; i++) {
    await press("Tab");
    if (await session.exec(`const e = document.activeElement; return !!e && (${test});`)) return focused();
  }
  assert.fail(`Tab never reached ${what}`);
}

// Nothing moves: no transition runs, and the focused control's layers have come fully in (the
// layers' entrances are script-driven, not CSS animations).
const quiet = () => session.waitFor(`const still = document.getAnimations().every((a) => a.playState !== "running" ||
    a.effect?.getTiming().iterations === Infinity);
  for (let n = document.activeElement; n && n !== document.documentElement; n = n.parentElement) {
    const s = getComputedStyle(n);
    const scale = /^matrix\\(([-\\d.e]+), [-\\d.e]+, [-\\d.e]+, ([-\\d.e]+)/.exec(s.transform);
    if (s.opacity !== "1" || (scale && (Number(scale[1]) !== 1 || Number(scale[2]) !== 1))) return false;
  }
  return still;`);

// A cut of the window around `box` (page pixels), taken through an invisible probe element that the
// driver's element screenshot crops to.
async function cut(box, margin = 10) {
  const r = {
    x: Math.max(0, Math.floor(box.x - margin)), y: Math.max(0, Math.floor(box.y - margin)),
  };
  r.w = Math.min(Math.ceil(box.x + box.w + margin), box.viewW) - r.x;
  r.h = Math.min(Math.ceil(box.y + box.h + margin), box.viewH) - r.y;
  await session.exec(`let p = document.getElementById("walk-probe");
    if (!p) { p = document.createElement("div"); p.id = "walk-probe"; document.documentElement.append(p); }
    p.style.cssText = "position:fixed;pointer-events:none;z-index:2147483647;background:transparent;left:" + arguments[0] +
      "px;top:" + arguments[1] + "px;width:" + arguments[2] + "px;height:" + arguments[3] + "px";`, [r.x, r.y, r.w, r.h]);
  const probe = (await session.cmd("POST", "/element", { using: "css selector", value: "#walk-probe" }))[ELEMENT];
  const raw = Buffer.from(await session.cmd("GET", `/element/${probe}/screenshot`), "base64");
  return { r, png: decodePng(raw), raw };
}

const luminance = (png, x, y) => {
  const i = (y * png.width + x) * 4;
  return contrast.relativeLuminance({ r: png.rgba[i], g: png.rgba[i + 1], b: png.rgba[i + 2], a: 1 });
};

/**
 * Whether the focus shows on every side of `box`: along the middle of each side, at most all but a
 * fifth of the points, some pixel from 3 px inside to 8 px outside changes by NON_TEXT or more
 * between the two cuts. Sides at the window's edge are not judged. Answers the sides that fail.
 */
function ringSides(focusedCut, plainCut, box) {
  const { r, png } = focusedCut;
  const other = plainCut.png;
  if (png.width !== other.width || png.height !== other.height) throw new Error("the two cuts differ in size");
  const changed = (x, y) => {
    const px = Math.round(x - r.x), py = Math.round(y - r.y);
    if (px < 0 || py < 0 || px >= png.width || py >= png.height) return false;
    const a = luminance(png, px, py), b = luminance(other, px, py);
    return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05) >= NON_TEXT;
  };
  const sides = {
    top: { at: (t) => [box.x + t * box.w, box.y], out: [0, -1], edge: box.y - 6 < 0 },
    bottom: { at: (t) => [box.x + t * box.w, box.y + box.h - 1], out: [0, 1], edge: box.y + box.h + 6 > box.viewH },
    left: { at: (t) => [box.x, box.y + t * box.h], out: [-1, 0], edge: box.x - 6 < 0 },
    right: { at: (t) => [box.x + box.w - 1, box.y + t * box.h], out: [1, 0], edge: box.x + box.w + 6 > box.viewW },
  };
  const failing = [];
  for (const [side, { at, out: [dx, dy], edge }] of Object.entries(sides)) {
    if (edge) continue;
    let shown = 0, points = 0;
    for (let t = 0.3; t <= 0.7001; t += 0.05) {
      const [x, y] = at(t);
      points++;
      for (let d = -3; d <= 8; d++) if (changed(x + dx * d, y + dy * d)) { shown++; break; }
    }
    if (shown < points * 0.8) failing.push(`${side} ${shown}/${points}`);
  }
  return failing;
}

const JAPANESE = /[\u3040-\u30ff\u3400-\u9fff\uff00-\uffef]/;
/** Whether a name is in the page's language: Japanese in Japanese, or made only of data and signs. */
function inPageLanguage(name, lang) {
  if (lang === "ja" && JAPANESE.test(name)) return true;
  let rest = name;
  for (const text of DATA) rest = rest.split(text).join(" ");
  return lang === "ja" ? !/[A-Za-z]{2,}/.test(rest) : !JAPANESE.test(rest);
}

const checked = new Set();
const problems = [];

/** Judges the focused control: its name, its language and (once per look and place) its ring. */
async function judge(now, where, { ring = true } = {}) {
  await quiet();
  now = (await focused()) ?? now;
  const what = `${where}: ${now.tag}.${now.cls.split(" ")[0]} "${now.name}"`;
  if (!now.name) problems.push(`${what} has no name`);
  else if (!inPageLanguage(now.name, now.lang)) problems.push(`${what} is not named in "${now.lang}"`);
  if (!now.visible) problems.push(`${what} does not match :focus-visible`);
  const look = `${now.tag}|${now.cls}|${now.role}|${Math.round(now.box.x)}|${Math.round(now.box.y)}|${Math.round(now.box.w)}|${Math.round(now.box.h)}|${now.width}`;
  if (!ring || checked.has(look) || now.box.w === 0) return;
  checked.add(look);
  const box = { ...now.box, viewW: now.width, viewH: now.height };
  const withFocus = await cut(box);
  await session.exec(`document.activeElement.blur();`);
  await quiet();
  const without = await cut(box);
  const back = await session.exec(`const e = document.querySelector('[data-walk="' + arguments[0] + '"]'); e?.focus({ preventScroll: true });
    return document.activeElement === e;`, [now.id]);
  assert.ok(back, `${what}: the focus could not be put back`);
  const failing = ringSides(withFocus, without, box);
  if (failing.length) {
    problems.push(`${what}: the focus does not show on ${failing.join(", ")}`);
    writeFileSync(`${out}/walk-unseen-${checked.size}-focused.png`, withFocus.raw);
    writeFileSync(`${out}/walk-unseen-${checked.size}-plain.png`, without.raw);
  }
}

/**
 * Tabs on from the focused control, judging each control, until `stop` (a script on `e`) holds or
 * the focus comes back to a control already seen in this walk. A Tab off the page's last control
 * may leave the focus on the page before the next one starts again at the top.
 */
async function walk(where, stop = "false", limit = 120) {
  let previous = await focused();
  const seen = new Set(previous ? [previous.id] : []);
  if (previous && previous.tag !== "main") await judge(previous, where);
  for (let i = 0; i < limit; i++) {
    await press("Tab");
    let now = await focused();
    if (!now) {
      assert.ok(previous?.last, `${where}: Tab from "${previous?.name}" put the focus on the page`);
      await press("Tab");
      now = await focusKept(`${where}: Tab from the page`);
    }
    if (seen.has(now.id)) return;
    seen.add(now.id);
    await judge(now, where);
    if (await session.exec(`const e = document.activeElement; return !!e && (${stop});`)) return;
    previous = now;
  }
  assert.fail(`${where}: still tabbing after ${limit} controls`);
}

const LAST_OF_BAR = `e.matches(".player-bar .volume")`;
const railItem = (view) => `e.matches('.rail__item[data-view="${view}"]')`;

/** Opens a view from its rail item by the keyboard and waits until it shows. */
async function openView(view) {
  await tabTo(railItem(view), `the rail item ${view}`);
  await press("Enter");
  await session.waitFor(`const v = document.querySelectorAll(".layout__view");
    return document.querySelector(".rail__item--active")?.dataset.view === arguments[0] && v.length === 1 &&
      getComputedStyle(v[0]).opacity === "1";`, { args: [view] });
  await focusKept(`Enter on the rail item ${view}`);
}

async function openSection(section) {
  await tabTo(railItem(section), `the wallet rail item ${section}`);
  await press("Enter");
  await session.waitFor(`return document.querySelector(".rail__item--active")?.dataset.view === arguments[0];`, { args: [section] });
  await focusKept(`Enter on the wallet rail item ${section}`);
}

async function chooseLanguage(code) {
  await session.exec(`localStorage.setItem("vevozodid.lang", arguments[0]); return true;`, [code]);
  await session.exec(`document.querySelector(".titlebar [title=Settings]").click(); return true;`);
  await session.find(`//select[contains(@class, "settings__select")]`);
  await session.exec(`const select = document.querySelector(".settings__select");
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(select, arguments[0]);
    select.dispatchEvent(new Event("change", { bubbles: true })); return true;`, [code]);
  await session.waitFor(`return document.documentElement.lang === arguments[0];`, { args: [code] });
}

async function resize(width, height) {
  await session.cmd("POST", "/window/rect", { width, height });
  await session.waitFor(`return innerWidth <= arguments[0] && innerHeight <= arguments[1] && innerWidth >= arguments[0] - 40;`,
    { args: [width, height] });
}

const invoke = (name, args) => session.invokeValue(name, args);
// The bar's play button shows the play icon (with its own class) only while paused.
const pause = () => session.exec(`const b = document.querySelector(".player-bar .play-button");
  if (!b.querySelector(".play-button__play")) b.click(); return true;`);

function makeFixtures() {
  makeTone(`${library}/harbour.mp3`, { seconds: 30, hz: 440, tags: { title: "Harbour Lights", artist: "Ada Brisk" } });
  // A track with cover art, whose colours tint the page.
  makeTone(`${tmp}/walk-orchard.mp3`, { seconds: 30, hz: 660, tags: { title: "Glass Orchard", artist: "Ada Brisk" } });
  execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "gradients=s=240x240:c0=0xd94f8a:c1=0x3a1f5c:seed=3",
    "-frames:v", "1", `${tmp}/walk-cover.png`]);
  execFileSync("ffmpeg", ["-v", "error", "-y", "-i", `${tmp}/walk-orchard.mp3`, "-i", `${tmp}/walk-cover.png`, "-map", "0:a", "-map", "1:v",
    "-c", "copy", "-id3v2_version", "3", "-disposition:v", "attached_pic", `${library}/orchard.mp3`]);
  writeFileSync(`${library}/orchard.lrc`, "[00:00.00]morning light\n[00:03.00]open sea\n");
  makeTone(`${library}/tide.mp3`, { seconds: 30, hz: 550, tags: { title: "Quiet Tide", artist: "Ada Brisk" } });
  writeFileSync(`${library}/harbour.lrc`, "[00:00.00]morning light\n[00:03.00]open sea\n[00:06.00]morning light\n");
  mkdirSync(folder, { recursive: true });
  execFileSync("sox", ["-n", "-r", "44100", "-b", "16", "-c", "2", `${folder}/short.wav`, "synth", "1", "sine", "330"]);
}

before(async () => {
  makeFixtures();
  service = await startFakeService((req, res) => {
    const path = req.url.split("?")[0];
    if (req.method === "POST" && path === "/api/desktop/pair")
      return answer(res, 200, { data: { code: "WALK1234", expiresAt: "2030-01-01T00:00:00Z" } });
    if (path === "/api/desktop/pair/WALK1234")
      return answer(res, 200, { data: paired ? { status: "paired", jwt: "WALK-TOKEN", user_id: "u", expires_at: 4102444800 } : { status: "pending" } });
  });
  session = await startConfigured("walk", { service_origin: service.origin, auth_required: true,
    dialogs: [library, folder, `${tmp}/walk-backup.zovezada`] }, { settle: false, welcome: true, env: freshHome("walk") });
  // The driver's cuts wait for a paint: a mark in a corner keeps the page painting.
  await session.exec(`const mark = document.createElement("div");
    mark.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;z-index:2147483647";
    document.documentElement.append(mark); let on = false;
    setInterval(() => { on = !on; mark.style.backgroundColor = on ? "rgba(0,0,0,0.004)" : "transparent"; }, 50); return true;`);
  const pubkey = await invoke("cmd_derive_pubkey", { signature: SIGNATURE });
  await invoke("cmd_convert_to_wxk_wallet", { input: `${folder}/short.wav`, output: `${library}/gated.wxk`,
    recipients: [{ wallet: "ana", pubkey }], quality: "original" });
});

after(async () => {
  await session?.quit();
  service?.close();
});

const report = (where) => {
  const found = problems.splice(0);
  assert.deepEqual(found, [], `${where}: ${found.length} problems`);
};

test("the welcome and the pairing take the focus, answer Escape and Tab, and name their controls", async () => {
  await resize(1920, 1080);
  await session.waitFor(`return !!document.activeElement?.closest(".onboarding");`);
  await walk("welcome");
  await press("Enter");  // Continue
  await session.waitFor(`return document.querySelector(".onboarding")?.dataset.step === "2";`);
  await focusKept("Continue on the welcome");
  await press("Escape");
  await session.waitFor(`return !document.querySelector(".onboarding");`);
  const now = await focusKept("Escape on the welcome");
  assert.ok(now.layer !== null && (await session.exec(`return !!document.activeElement.closest(".pairing");`)),
    `after the welcome the focus is on ${now.name}, not in the pairing overlay`);
  await walk("pairing");
  report("welcome and pairing");
  paired = true;
  await session.waitFor(`return !document.querySelector(".pairing");`, { timeoutMs: 10000 });
  await focusKept("the pairing's success");
  await settleDemo(session);
});

/** Everything the keyboard reaches in the player workspace, with the actions on the way. */
async function walkPlayer(where, first) {
  await session.exec(`document.querySelector(".layout__main").focus(); return true;`);
  for (const view of ["nowplaying", "library", "files", "convert", "radio", "liked", "playlists", "lyrics", "equaliser", "about"]) {
    await openView(view);
    if (view === "files" && first) {
      await tabTo(`e.matches(".local-files .primary-button")`, "Choose folder");
      await press("Enter");
      await session.waitFor(`return document.querySelectorAll(".file-row").length >= 3;`);
      await focusKept("Choose folder");
      // The first track plays, then pauses, so the lyrics have a track and the bar holds still.
      await tabTo(`e.matches(".file-row") && e.textContent.includes("Harbour")`, "the first track's row");
      await press("Enter");
      await session.waitFor(`return document.querySelector(".player-bar__title")?.textContent === "Harbour Lights";`);
      await pause();
    }
    if (view === "files") {
      // The gated track opens its unlock dialog; Escape gives the focus back to its row.
      await session.exec(`document.querySelector(".layout__main").focus(); return true;`);
      await tabTo(`e.matches(".file-row") && e.textContent.includes("gated")`, "the gated row");
      await press("Enter");
      await session.waitFor(`return !!document.activeElement?.closest("[role=dialog]");`);
      await walk(`${where} unlock dialog`);
      await press("Escape");
      await session.waitFor(`return !document.querySelector(".modal-layer");`);
      await focusKept("Escape on the unlock dialog");
    }
    if (view === "convert" && first) {
      await tabTo(`e.matches(".convert__folder")`, "the folder conversion");
      await press("Enter");
      const progress = await focusKept("starting a folder conversion");
      await session.waitFor(`return !!document.querySelector(".convert__success");`, { timeoutMs: 60000 });
      await focusKept("the end of the folder conversion");
      assert.match(progress.cls, /convert__(primary|folder)/, `the focus went to ${progress.name}`);
    }
    if (view === "liked" && first) {
      // Liking from the bar, then removing from the list: the focus stays in the list's place.
      await session.exec(`document.querySelector(".player-bar [aria-pressed]").click(); return true;`);
      await session.waitFor(`return !!document.querySelector(".liked-row");`);
      await session.exec(`document.querySelector(".layout__main").focus(); return true;`);
      await tabTo(`e.matches(".saved-row__remove")`, "remove from Liked");
      await press("Enter");
      await session.waitFor(`return !document.querySelector(".liked-row");`);
      await focusKept("removing a liked track");
      await session.exec(`document.querySelector(".player-bar [aria-pressed]").click(); return true;`);
    }
    if (view === "playlists" && (await session.exec(`return !!document.querySelector(".playlists-row");`))) {
      await session.exec(`document.querySelector(".layout__main").focus(); return true;`);
      await tabTo(`e.matches(".playlists-row .saved-row__title")`, "a playlist's name");
      await press("Enter");
      await session.waitFor(`return !!document.querySelector(".back-button");`);
      await focusKept("opening a playlist");
      await walk(`${where} playlist`, LAST_OF_BAR);
      await session.exec(`document.querySelector(".layout__main").focus(); return true;`);
      await tabTo(`e.matches(".back-button")`, "back to the playlists");
      await press("Enter");
      await session.waitFor(`return !document.querySelector(".back-button");`);
      await focusKept("back from a playlist");
    }
    if (view === "lyrics" && first) {
      await session.waitFor(`return !!document.querySelector(".lyrics-line");`);
      await session.exec(`document.querySelector(".layout__main").focus(); return true;`);
      // Synced lyrics have no search button: Tap-sync is the toolbar's first pill.
      await tabTo(`e.matches(".lyrics-toolbar > button.lyrics-pill") && e === e.parentElement.querySelector("button.lyrics-pill")`, "Tap-sync");
      await press("Enter");
      const editor = await focusKept("opening Tap-sync");
      assert.ok(editor.cls.includes("tap-sync__tap"), `the focus went to ${editor.name}, not the editor's first control`);
      await walk(`${where} tap-sync`, `e.matches(".tap-sync__btn") && e.parentElement.lastElementChild === e`);
      await press("Enter");  // Cancel
      await session.waitFor(`return !document.querySelector(".tap-sync");`);
      await focusKept("leaving Tap-sync");
    }
    await session.exec(`document.querySelector(".layout__main").focus(); return true;`);
    await walk(`${where} ${view}`, LAST_OF_BAR);
    if (view === "nowplaying") {
      // The add-to-playlist dialog: a new playlist by Enter in its field.
      await tabTo(`e.matches(".np-button") && !e.matches(".np-button--primary") && e === e.parentElement.lastElementChild`, "Playlist");
      await press("Enter");
      await session.waitFor(`return !!document.activeElement?.closest(".pl-dialog");`);
      if (first) {
        await typeText("Walk");
        await press("Enter");
        await session.waitFor(`return !!document.querySelector(".pl-dialog__item");`);
      }
      await walk(`${where} playlist dialog`);
      await press("Escape");
      await focusKept("Escape on the playlist dialog");
    }
  }
  // Settings, from the gear.
  await tabTo(`e.matches(".titlebar__icon-button")`, "the gear");
  await press("Enter");
  await session.waitFor(`return !!document.querySelector(".settings__select");`);
  await focusKept("the gear");
  await walk(`${where} settings`, LAST_OF_BAR);
  // The full-screen player and the shortcuts card over it.
  await press(["Control", "f"]);
  await session.waitFor(`return !!document.activeElement?.closest(".fullscreen");`);
  await quiet();
  await walk(`${where} full screen`);
  await press(["Control", "/"]);
  await session.waitFor(`return !!document.activeElement?.closest(".shortcuts__panel");`);
  await quiet();
  await walk(`${where} shortcuts`);
  const scrolled = await session.exec(`const p = document.querySelector(".shortcuts__panel");
    return { fits: p.getBoundingClientRect().bottom <= innerHeight && p.getBoundingClientRect().top >= 0, room: p.scrollHeight - p.clientHeight };`);
  assert.ok(scrolled.fits, "the shortcuts card reaches past the window");
  if (scrolled.room > 0) {
    await press("PageDown", "End");
    await session.waitFor(`const p = document.querySelector(".shortcuts__panel"); return p.scrollTop + p.clientHeight >= p.scrollHeight - 1;`);
    writeFileSync(`${out}/walk-${where.replace(/\W+/g, "-")}-shortcuts-end.png`, await session.screenshot());
  }
  await press("Escape");
  await session.waitFor(`return !document.querySelector(".shortcuts");`);
  await focusKept("Escape on the shortcuts card");
  await session.exec(`document.querySelector(".fs-close").focus(); return true;`);
  writeFileSync(`${out}/walk-${where.replace(/\W+/g, "-")}-fullscreen.png`, await session.screenshot());
  await press("Enter");
  await session.waitFor(`return !document.querySelector(".fullscreen");`);
  await focusKept("closing the full-screen player");
}

/** The wallet workspace: set-up and unlock by Enter, every section, its dialogs and its menus. */
async function walkWallet(where, first) {
  await tabTo(`e.matches("button[data-workspace=wallet]")`, "the wallet switch");
  await press("Enter");
  await session.waitFor(`return !!document.querySelector(".wl-setup, .wl-unlock, .wl-page");`);
  await focusKept("the wallet switch");
  if (first) {
    await tabTo(`e.matches(".wl-setup .wl-field") && !e.type.includes("password")`, "the new wallet's name");
    await typeText("鍵");
    await press("Tab");
    await typeText(PASSWORD);
    await press("Tab");
    await typeText(PASSWORD);
    await walk(`${where} set-up`, `e.matches(".wl-btn-text")`);
    await tabTo(`e === document.querySelectorAll(".wl-setup input[type=password]")[1]`, "the confirmation");
    await press("Enter");
    await session.waitFor(`return !!document.querySelector(".wl-phrase");`, { timeoutMs: 30000 });
    await focusKept("Enter in the set-up form");
    await tabTo(`e.type === "checkbox"`, "the phrase's acknowledgement");
    await press(" ");
    await walk(`${where} phrase`);
    await tabTo(`e.matches(".wl-phrase .wl-btn-primary")`, "Done");
    await press("Enter");
    await session.waitFor(`return !!document.querySelector(".wl-network__button");`, { timeoutMs: 30000 });
    await focusKept("Done on the phrase");
  }
  for (const section of ["overview", "wallets", "send", "receive", "activity", "contacts", "backup"]) {
    await openSection(section);
    await session.exec(`document.querySelector(".layout__main").focus(); return true;`);
    await walk(`${where} ${section}`, LAST_OF_BAR);
    if (section === "overview") {
      await session.exec(`document.querySelector(".layout__main").focus(); return true;`);
      await tabTo(`e.matches(".wl-network__button")`, "the network picker");
      await press("Enter");
      await session.waitFor(`return document.activeElement?.getAttribute("role") === "option";`);
      await judge(await focused(), `${where} network list`);
      await press("ArrowDown");
      await judge(await focused(), `${where} network list`);
      await press("Escape");
      await session.waitFor(`return !document.querySelector(".wl-network__list") && document.activeElement?.matches(".wl-network__button");`);
      await tabTo(`e.matches(".wl-active .wl-self-start")`, "Receive");
      await press("Enter");
      await session.waitFor(`return !!document.activeElement?.closest("[role=dialog]");`);
      await walk(`${where} receive dialog`);
      await press("Escape");
      await focusKept("Escape on the receive dialog");
    }
    if (section === "wallets") {
      await session.exec(`document.querySelector(".layout__main").focus(); return true;`);
      await tabTo(`e.getAttribute("title") === "Rename"`, "Rename");
      await press("Enter");
      await session.waitFor(`return document.activeElement?.matches(".wl-wallet__rename");`);
      // Leaving the field renames: its ring is judged with the other fields.
      await judge(await focused(), `${where} rename field`, { ring: false });
      await typeText("2");
      await press("Enter");
      await session.waitFor(`return !document.querySelector(".wl-wallet__rename");`);
      const renamed = await focusKept("Enter in the rename field");
      assert.ok(renamed.cls.includes("wl-wallet__name-block"), `after a rename the focus is on ${renamed.name}`);
      if (first) {
        await tabTo(`e.matches(".wl-row--spread .wl-btn-secondary")`, "Add wallet");
        await press("Enter");
        await session.waitFor(`return !!document.activeElement?.closest("[role=dialog]");`);
        await typeText("予備");
        await walk(`${where} add wallet`);
        await tabTo(`e.matches(".wl-dialog .wl-field")`, "the new wallet's name");
        await press("Enter");
        await session.waitFor(`return !!document.querySelector(".wl-dialog .wl-phrase");`, { timeoutMs: 30000 });
        await focusKept("Enter in the add-wallet form");
        await tabTo(`e.type === "checkbox"`, "the phrase's acknowledgement");
        await press(" ");
        await tabTo(`e.matches(".wl-phrase .wl-btn-primary")`, "Done");
        await press("Enter");
        await session.waitFor(`return document.querySelectorAll(".wl-wallet").length === 2;`);
        await session.waitFor(`return document.activeElement?.closest(".wl-wallet")?.textContent.includes("予備");`);
      }
      await session.exec(`document.querySelector(".layout__main").focus(); return true;`);
      await tabTo(`e.matches(".wl-icon-btn") && e.previousElementSibling?.getAttribute("title") === "Rename"`, "Reveal key");
      await press("Enter");
      await session.waitFor(`return !!document.activeElement?.closest("[role=dialog]");`);
      await walk(`${where} reveal key`);
      await press("Escape");
      await focusKept("Escape on the reveal-key dialog");
      // Locking, and unlocking by Enter.
      await tabTo(`e.matches(".wl-self-start") && e.closest(".wl-page")`, "Lock vault");
      await press("Enter");
      await session.waitFor(`return !!document.querySelector(".wl-unlock");`);
      await focusKept("locking the vault");
      await walk(`${where} unlock`, `e.matches(".wl-unlock .wl-btn-primary")`);
      await tabTo(`e.matches(".wl-unlock .wl-field")`, "the vault password");
      await typeText(PASSWORD);
      await press("Enter");
      await session.waitFor(`return !document.querySelector(".wl-unlock") && !!document.querySelector(".wl-page");`, { timeoutMs: 30000 });
      await focusKept("Enter in the unlock form");
    }
    if (section === "contacts" && first) {
      await session.exec(`document.querySelector(".layout__main").focus(); return true;`);
      await tabTo(`e.matches(".wl-page .wl-field") && !e.matches(".wl-mono")`, "the contact's label");
      await typeText("友");
      await press("Tab");
      await typeText("0x" + "4".repeat(40));
      await press("Enter");
      await session.waitFor(`return !!document.querySelector(".wl-contacts__row");`);
      await focusKept("Enter in the contact form");
    }
    if (section === "backup" && first) {
      await session.exec(`document.querySelector(".layout__main").focus(); return true;`);
      await tabTo(`e.matches(".wl-backup .wl-btn-primary")`, "Back up now");
      await press("Enter");
      await session.waitFor(`return document.activeElement?.type === "password";`);
      await typeText(PASSWORD);
      await press("Tab");
      await typeText(PASSWORD);
      await press("Enter");
      await session.waitFor(`return !!document.querySelector(".wl-success");`, { timeoutMs: 60000 });
      await focusKept("Enter in the backup form");
    }
  }
  await tabTo(`e.matches("button[data-workspace=player]")`, "the player switch");
  await press("Enter");
  await session.waitFor(`return !!document.querySelector('.rail__item[data-view="nowplaying"]');`);
  await focusKept("the player switch");
}

for (const [lang, width, height] of [["en", 1920, 1080], ["ja", 720, 480], ["en", 720, 480], ["ja", 1920, 1080]]) {
  test(`every control from the keyboard, ${lang} at ${width}×${height}`, async () => {
    const first = lang === "en" && width === 1920;
    await resize(width, height);
    await chooseLanguage(lang);
    await session.exec(`document.querySelector(".pill-group .pill:nth-child(1)").click(); return true;`);
    await session.waitFor(`return document.documentElement.dataset.theme === "dark";`);
    try {
      await walkPlayer(`${lang} ${width}`, first);
      await walkWallet(`${lang} ${width}`, first);
    } finally {
      if (problems.length) console.error(problems.join("\n"));
    }
    report(`${lang} ${width}×${height}`);
  });
}

test("the focus in the light theme: screenshots, and the ring on the light page", async () => {
  await resize(1280, 800);
  await chooseLanguage("en");
  await session.exec(`document.querySelector(".pill-group .pill:nth-child(2)").click(); return true;`);
  await session.waitFor(`return document.documentElement.dataset.theme === "light";`);
  await session.exec(`document.querySelector(".layout__main").focus(); return true;`);
  await walk("light settings", LAST_OF_BAR);
  await openView("equaliser");
  await session.exec(`document.querySelector(".layout__main").focus(); return true;`);
  await walk("light equaliser", LAST_OF_BAR);
  await tabTo(`e.matches(".eq-slider--band .eq-slider__track")`, "a band");
  writeFileSync(`${out}/walk-light-equaliser.png`, await session.screenshot());
  // Home and End go to the slider's ends as on the seek and volume bars: the least, the most.
  for (const [key, gain] of [["Home", "-12"], ["End", "12"], ["Home", "-12"]]) {
    await press(key);
    await session.waitFor(`return document.activeElement.getAttribute("aria-valuenow") === arguments[0];`, { args: [gain] });
  }
  await invoke("cmd_apply_preset", { presetName: "Flat" });
  await tabTo(`e.matches(".play-button")`, "the play button");
  writeFileSync(`${out}/walk-light-play.png`, await session.screenshot());
  report("light theme");
  await session.exec(`document.querySelector(".titlebar [title=Settings]").click(); return true;`);
  await session.waitFor(`return !!document.querySelector(".pill-group");`);
  await session.exec(`document.querySelector(".pill-group .pill:nth-child(1)").click(); return true;`);
  await tabTo(`e.matches(".play-button")`, "the play button");
  writeFileSync(`${out}/walk-dark-play.png`, await session.screenshot());
});

// The page's own tables, as the repeat button must read in each language.
const table = (code) => JSON.parse(readFileSync(new URL(`../../ui/src/i18n/locales/${code}.json`, import.meta.url), "utf8"));

test("the repeat button is named by its action and its state in Japanese and German, in the bar and in full screen", async () => {
  await resize(1280, 800);
  for (const code of ["ja", "de"]) {
    await chooseLanguage(code);
    const words = table(code);
    const named = (state) => words["pb.repeat"].replace("{{mode}}", words[`a11y.repeat${state}`]);
    for (const [where, selector] of [["bar", ".player-bar__controls > button:last-child"], ["full screen", ".fs-controls > button:last-child"]]) {
      if (where === "full screen") {
        await press(["Control", "f"]);
        await session.waitFor(`return !!document.activeElement?.closest(".fullscreen");`);
      } else {
        await session.exec(`document.querySelector(".layout__main").focus(); return true;`);
      }
      const button = `e.matches(${JSON.stringify(selector)})`;
      await tabTo(button, `the repeat button (${where}, ${code})`);
      const seen = [];
      for (let i = 0; i < 3; i++) {
        const now = await focused();
        seen.push(now.name);
        await judge(now, `${code} ${where} repeat`, { ring: false });
        await press("Enter");
        await session.waitFor(`return document.activeElement?.getAttribute("aria-label") !== arguments[0];`, { args: [now.name] });
      }
      assert.deepEqual([...seen].sort(), [named("Off"), named("All"), named("One")].sort(), `${code} ${where}`);
      for (const name of seen) assert.doesNotMatch(name, /\b(off|all|one)\b/, `${code} ${where}: "${name}" carries the raw mode`);
      if (where === "full screen") {
        await session.exec(`document.querySelector(".fs-close").click(); return true;`);
        await session.waitFor(`return !document.querySelector(".fullscreen");`);
      }
    }
  }
  await chooseLanguage("en");
  report("repeat names");
});

test("the two rings next to colour: the lyrics offset button over cover art at 720×480, and a light-theme pill beside the chosen one", async () => {
  await resize(720, 480);
  await chooseLanguage("en");
  await session.exec(`document.querySelector(".pill-group .pill:nth-child(1)").click(); return true;`);
  await openView("files");
  if (!(await session.exec(`return !!document.querySelector(".file-row");`))) {  // when the walks above did not run
    await session.exec(`document.querySelector(".local-files .primary-button").click(); return true;`);
    await session.waitFor(`return document.querySelectorAll(".file-row").length >= 3;`);
  }
  await session.exec(`document.querySelector(".layout__main").focus(); return true;`);
  await tabTo(`e.matches(".file-row") && e.textContent.includes("Glass Orchard")`, "the orchard's row");
  await press("Enter");
  await session.waitFor(`return document.querySelector(".player-bar__title")?.textContent === "Glass Orchard";`);
  await pause();
  // The wash has taken the cover's colours.
  await session.waitFor(`return !!document.querySelector(".player-bar__art .artwork__img");`, { timeoutMs: 15000 });
  await openView("lyrics");
  await session.waitFor(`return !!document.querySelector(".lyrics-line");`);
  await sleep(1600);  // the wash glides to the cover's colours
  await session.exec(`document.querySelector(".layout__main").focus(); return true;`);
  await tabTo(`e.matches(".lyrics-offset__btn") && e === e.parentElement.firstElementChild`, "the lyrics offset's −");
  await judge(await focused(), "tinted lyrics offset");
  writeFileSync(`${out}/walk-tinted-offset.png`, await session.screenshot());
  // The same panel in Now Playing's lyrics tab.
  await openView("nowplaying");
  await session.exec(`[...document.querySelectorAll(".np__tab")].find((t) => t.textContent.trim() === "Lyrics").click(); return true;`);
  await session.waitFor(`return !!document.querySelector(".np__tab--active") && !!document.querySelector(".lyrics-offset");`);
  await session.exec(`document.querySelector(".layout__main").focus(); return true;`);
  await tabTo(`e.matches(".lyrics-offset__btn") && e === e.parentElement.firstElementChild`, "Now Playing's lyrics offset −");
  await judge(await focused(), "tinted Now Playing lyrics offset");
  writeFileSync(`${out}/walk-tinted-np-offset.png`, await session.screenshot());

  await resize(1280, 800);
  await session.exec(`document.querySelector(".titlebar [title=Settings]").click(); return true;`);
  await session.find(`//select[contains(@class, "settings__select")]`);
  await session.exec(`document.querySelector(".pill-group .pill:nth-child(2)").click(); return true;`);
  await session.waitFor(`return document.documentElement.dataset.theme === "light";`);
  await session.exec(`document.querySelector(".layout__main").focus(); return true;`);
  await tabTo(`e.matches(".pill-group .pill:nth-child(1)")`, "the Dark pill");
  await judge(await focused(), "light Dark pill");
  writeFileSync(`${out}/walk-light-dark-pill.png`, await session.screenshot());
  await session.exec(`document.querySelector(".pill-group .pill:nth-child(1)").click(); return true;`);
  report("the two rings");
});
