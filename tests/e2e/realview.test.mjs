// The front end as WebKitGTK draws it in the real program, under a real window manager and a real
// pointer: the equaliser's sliders follow a drag, dropdowns are readable in both themes, every
// control of the full-screen player stays inside the window, the mini window keeps its size, a new
// view starts at its top, every family the font stacks name matches a face, and no text of any
// view is cut short without an ellipsis or drawn outside its box. Screenshots of the views land in
// the output folder.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { findWindow, geometry, startWindowManager, waitUntil, xdo } from "./desktop.mjs";
import { Session, inBar, row, settleDemo } from "./webdriver.mjs";
import { CONTRAST_MODULE, CONTRAST_WALK, contrast, coloursSettled as settled } from "./contrast.mjs";
import { decodePng } from "./png.mjs";

const out = process.env.VZ_E2E_OUT;
const tmp = process.env.VZ_E2E_TMP;
let wm;
let session;
let main;

async function resizeMain(width, height) {
  xdo("windowsize", main, width, height);
  await session.waitFor(`return window.innerWidth === arguments[0] && window.innerHeight === arguments[1];`, {
    args: [width, height],
  });
}

// Opens a view and waits until the one shown before has left and the new one is fully in.
const VIEW_SHOWN = `const active = document.querySelector(".rail__item--active");
  return arguments[0] === "settings" ? !active : active?.dataset.view === arguments[0];`;

async function openView(view) {
  const already = await session.exec(
    `const shown = (() => { ${VIEW_SHOWN} })();
     window.__previousView = document.querySelector(".layout__view");
     const target = arguments[0] === "settings"
       ? document.querySelector(".titlebar [title=Settings]")
       : document.querySelector('.rail__item[data-view="' + arguments[0] + '"]');
     target.click();
     return shown;`,
    [view],
  );
  await session.waitFor(
    `const views = document.querySelectorAll(".layout__view");
     const shown = (() => { ${VIEW_SHOWN} })();
     return shown && views.length === 1 && (arguments[1] || views[0] !== window.__previousView) &&
            getComputedStyle(views[0]).opacity === "1";`,
    { args: [view, already] },
  );
}

// The wallet workspace; without a wallet it shows the setup form.
async function openWallet() {
  await session.exec(`document.querySelector("button[data-workspace=wallet]").click();`);
  await session.waitFor(`const card = document.querySelector(".wl-setup"); return !!card && getComputedStyle(card).opacity === "1";`);
}

async function leaveWallet() {
  await session.exec(`document.querySelector("button[data-workspace=player]").click();`);
  await session.waitFor(`return !!document.querySelector(".rail__item[data-view=nowplaying]");`);
}

// Two animation frames: whatever the last change laid out has been painted.
const painted = () => session.execAsync(`const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`);

const shot = async (name) => {
  await painted();
  writeFileSync(`${out}/${name}.png`, await session.screenshot());
};

const setTheme = (theme) =>
  session.exec(`document.documentElement.setAttribute("data-theme", arguments[0]);`, [theme]);

const coloursSettled = () => settled(session);

const VIEWS = ["nowplaying", "library", "files", "convert", "radio", "liked", "playlists", "lyrics", "equaliser", "about", "settings"];

// A tagged file whose title and artist are too long for the player bar of a small window.
const LONG = { title: "Long Evening Over the Northern Harbour", artist: "Various Artists of the Coast" };

// A folder of three short files, so that Local Files shows its list and its filter.
function makeMusicFolder() {
  const music = `${tmp}/realview-music`;
  mkdirSync(music, { recursive: true });
  for (const [name, hz] of [["Morning Fern.wav", 330], ["Night Heron.wav", 440]]) {
    execFileSync("sox", ["-n", "-r", "44100", "-b", "16", "-c", "2", `${music}/${name}`, "synth", "2", "sine", String(hz)]);
  }
  execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=550:duration=30", "-c:a", "libmp3lame",
    "-metadata", `title=${LONG.title}`, "-metadata", `artist=${LONG.artist}`, `${music}/long.mp3`]);
  return music;
}

before(async () => {
  const config = `${tmp}/realview-config.json`;
  writeFileSync(config, JSON.stringify({ dialogs: [makeMusicFolder()] }));
  wm = await startWindowManager();
  session = await Session.start({ binary: process.env.VZ_BINARY, args: ["--test-config", config] });
  await session.waitFor(`return document.readyState === "complete" && !!document.querySelector(".titlebar");`);
  main = await findWindow("^VevoZodid$", "--pid", session.programPid());
  await settleDemo(session);
  await resizeMain(1280, 800);
  await openView("files");
  await session.click(`//button[normalize-space()="Choose folder"]`);
  await session.waitFor(`return !!document.querySelector(".filter__input");`);
});

after(async () => {
  await session?.quit();
  wm?.kill();
});

test("a real drag on a band slider sends the gain under the pointer and the thumb follows it", async () => {
  await openView("equaliser");
  const slider = `[role=slider][aria-label="31"]`;
  const rect = await session.exec(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height };`,
    [slider],
  );
  const g = geometry(main);
  const at = (gainDb) => ({ x: Math.round(g.x + rect.x + rect.w / 2), y: Math.round(g.y + rect.y + rect.h * (1 - (gainDb + 12) / 24)) });
  // The page has seen the pointer at the gain it was moved to.
  const follows = (gainDb, what) =>
    session.waitFor(`return Math.abs(Number(document.querySelector(arguments[0]).getAttribute("aria-valuenow")) - arguments[1]) <= 0.5;`,
      { args: [slider, gainDb] }).catch((error) => { throw new Error(`${what}: ${error.message}`); });
  const start = at(6);
  xdo("mousemove", start.x, start.y);
  await session.waitFor(`return document.querySelector(arguments[0]).matches(":hover");`, { args: [slider] });
  xdo("mousedown", 1);
  await follows(6, "pressed at +6 dB");
  for (const gain of [5, 3, 1, -1, -3, -4.5]) {
    const p = at(gain);
    xdo("mousemove", p.x, p.y);
    await follows(gain, `dragged to ${gain} dB`);
  }
  xdo("mouseup", 1);
  const state = await waitUntil(async () => {
    const s = (await session.invoke("cmd_get_state")).value;
    return Math.abs(s.eq_bands[0] + 4.5) <= 0.5 && s;
  }, "band 0 at the pointer's gain");
  assert.ok(Math.abs(state.eq_bands[0] + 4.5) <= 0.5, `band 0 at ${state.eq_bands[0]}`);
  // The thumb's centre is where the pointer let go.
  const thumbY = await session.exec(
    `const r = document.querySelector(arguments[0] + " .eq-slider__thumb").getBoundingClientRect(); return r.top + r.height / 2;`,
    [slider],
  );
  assert.ok(Math.abs(g.y + thumbY - at(-4.5).y) <= 4, `thumb at ${g.y + thumbY}, pointer at ${at(-4.5).y}`);
  assert.equal(await session.exec(`return document.querySelector(arguments[0]).getAttribute("aria-valuenow");`, [slider]), "-4.5");
  await shot("realview-equaliser-drag");
  await session.invoke("cmd_apply_preset", { presetName: "Flat" });
});

// The screen's pixels in an area, as rgb24; the pointer is left out.
const grab = (area, format = ["-f", "rawvideo", "-pix_fmt", "rgb24", "-"]) =>
  execFileSync(
    "ffmpeg",
    ["-v", "error", "-f", "x11grab", "-draw_mouse", "0", "-video_size", `${area.width}x${area.height}`,
     "-i", `${process.env.DISPLAY}+${area.x},${area.y}`, "-frames:v", "1", ...format],
    { maxBuffer: 64 << 20 },
  );

// The strongest contrast any pixel has against the area's commonest colour (its background): the
// cores of glyphs are drawn in the full text colour.
function strongestContrast(pixels) {
  const counts = new Map();
  for (let i = 0; i < pixels.length; i += 3) {
    const key = pixels.readUIntBE(i, 3);
    counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  const rgb = (key) => ({ r: key >> 16, g: (key >> 8) & 255, b: key & 255, a: 1 });
  const background = rgb([...counts].sort((a, b) => b[1] - a[1])[0][0]);
  return Math.max(...[...counts.keys()].map((key) => contrast.contrastRatio(rgb(key), background)));
}

// Opens the dropdown with a real click and reads the first rows of its list (a popup the toolkit
// draws, which opens under the closed box) from the screen.
async function openListContrast(selector, name) {
  const box = await session.exec(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height };`,
    [selector],
  );
  const g = geometry(main);
  const list = { x: Math.round(g.x + box.x), y: Math.round(g.y + box.y + box.h + 6), width: Math.round(box.w), height: 40 };
  const closed = grab(list);
  xdo("mousemove", Math.round(g.x + box.x + box.w / 2), Math.round(g.y + box.y + box.h / 2));
  xdo("click", 1);
  // Open once the area has changed and then holds still (the popup has finished drawing).
  let previous = closed;
  const open = await waitUntil(() => {
    const now = grab(list);
    const settled = !now.equals(closed) && now.equals(previous);
    previous = now;
    return settled && now;
  }, `the list of ${name} to open`);
  writeFileSync(`${out}/realview-select-open-${name}.png`, grab({ x: 0, y: 0, width: 1920, height: 1080 }, ["-f", "image2", "-c:v", "png", "-"]));
  xdo("key", "Escape");
  await waitUntil(() => !grab(list).equals(open), `the list of ${name} to close`);
  return strongestContrast(open);
}

test("dropdowns: the box and its open list read at 4.5:1 or more in both themes", async () => {
  for (const [view, selector] of [
    ["equaliser", ".eq__menu"],
    ["settings", "select"],
  ]) {
    await openView(view);
    for (const theme of ["dark", "light"]) {
      await setTheme(theme);
      const ratio = await session.exec(
        `${CONTRAST_MODULE}
         const el = document.querySelector(arguments[0]), s = getComputedStyle(el);
         const page = parseColour(getComputedStyle(document.body).backgroundColor);
         return contrastRatio(parseColour(s.color), composite(parseColour(s.backgroundColor), { ...page, a: 1 }));`,
        [selector],
      );
      assert.ok(ratio >= 4.5, `${view} ${selector} in ${theme}: contrast ${ratio.toFixed(2)}`);
      await shot(`realview-select-${view}-${theme}`);
      await coloursSettled();
      const listRatio = await openListContrast(selector, `${view}-${theme}`);
      assert.ok(listRatio >= 4.5, `the open list of ${view} in ${theme}: contrast ${listRatio.toFixed(2)}`);
    }
  }
  await setTheme("dark");
});

test("full-screen player: every control lies inside the window at the smallest and a large size", async () => {
  await openView("nowplaying");
  await session.exec(`document.querySelector(".np__art").click();`);
  await session.waitFor(
    `return [".fullscreen", ".fs-art", ".fs-text"].every((s) => { const el = document.querySelector(s); return el && getComputedStyle(el).opacity === "1"; });`,
  );
  for (const [width, height] of [
    [720, 480],
    [1280, 800],
    [1920, 1080],
  ]) {
    await resizeMain(width, height);
    const outside = await session.exec(
      `const items = [...document.querySelectorAll(".fullscreen button, .fs-progress, .fs-title")];
       return items.filter((el) => { const r = el.getBoundingClientRect();
         const column = el.closest(".fs-text")?.getBoundingClientRect(); // it clips what overflows it
         return r.width === 0 || r.left < 0 || r.top < 0 || r.right > innerWidth || r.bottom > innerHeight ||
           (column && (r.left < column.left - 0.5 || r.right > column.right + 0.5)); })
         .map((el) => el.className + " " + (el.getAttribute("aria-label") || el.textContent));`,
    );
    assert.deepEqual(outside, [], `${width}x${height}`);
    await shot(`realview-fullscreen-${width}x${height}`);
  }
  // Drawn dark over the artwork in both themes, and as readable as the views.
  for (const theme of ["light", "dark"]) {
    await setTheme(theme);
    await coloursSettled();
    const { offenders } = await session.exec(CONTRAST_WALK, [".fullscreen", 4.5]);
    assert.deepEqual(offenders, [], `the full-screen player in ${theme}`);
  }
  await session.exec(`document.querySelector(".fs-close").click();`);
  await session.waitFor(`return !document.querySelector(".fullscreen");`);
  await resizeMain(1280, 800);
});

test("at 720x480 the player bar keeps 120 px for the title and artist, and the search placeholder is whole", async () => {
  await openView("files");
  await session.click(row(LONG.title));
  await session.waitForText(inBar("player-bar__title"), (t) => t === LONG.title, "the long title in the bar");
  await session.waitFor(`const b = document.querySelector(".player-bar .play-button");
                         if (b.getAttribute("aria-label") === "Pause") b.click();
                         return b.getAttribute("aria-label") === "Play";`);
  await resizeMain(720, 480);
  await painted();
  const sizes = await session.exec(
    `const box = (s) => document.querySelector(s).getBoundingClientRect();
     const input = document.querySelector(".search__input"), st = getComputedStyle(input);
     const pen = document.createElement("canvas").getContext("2d");
     pen.font = st.fontWeight + " " + st.fontSize + " " + st.fontFamily;
     const outside = [...document.querySelectorAll(".player-bar button, .player-bar [role=slider]")]
       .filter((e) => { const r = e.getBoundingClientRect(); return r.width < 1 || r.left < 0 || r.right > innerWidth; })
       .map((e) => e.className + " " + e.getAttribute("aria-label"));
     return { titles: box(".player-bar__titles").width, volume: box(".volume").width, outside,
              placeholder: pen.measureText(input.placeholder).width,
              room: input.clientWidth - parseFloat(st.paddingLeft) - parseFloat(st.paddingRight) };`,
  );
  const bar = await session.screenshot();
  writeFileSync(`${out}/realview-player-bar-720x480.png`, bar);
  assert.ok(sizes.titles >= 120, `the title box is ${sizes.titles} px wide`);
  assert.ok(sizes.placeholder <= sizes.room, `the placeholder needs ${sizes.placeholder} px of ${sizes.room}`);
  assert.deepEqual(sizes.outside, []);
  assert.ok(sizes.volume >= 32, `the volume bar is ${sizes.volume} px wide`);
  await resizeMain(1280, 800);
});

// The settled artwork wash is shown as a still picture of itself; it must look like the live wash.
test("the settled wash's picture looks like the live wash it stands for, in both themes and at a new size", async () => {
  const STILL = `document.querySelector(".layout > .palette-still")`;
  const LIVE = `document.querySelector(".layout > .palette-bg")`;
  for (const [theme, width, height] of [["dark", 1280, 800], ["light", 1280, 800], ["dark", 900, 640]]) {
    await setTheme(theme);
    await resizeMain(width, height);
    await session.waitFor(`return !!${STILL} && getComputedStyle(${LIVE}).visibility === "hidden";`);
    await painted();
    const still = decodePng(await session.screenshot());
    await session.exec(`${STILL}.style.display = "none"; ${LIVE}.style.visibility = "visible";`);
    await painted();
    const live = decodePng(await session.screenshot());
    await session.exec(`${STILL}.style.display = ""; ${LIVE}.style.visibility = "hidden";`);
    assert.equal(still.width, live.width);
    let worst = 0, total = 0, off = 0;
    for (let i = 0; i < still.rgba.length; i++) {
      if (i % 4 === 3) continue;
      const d = Math.abs(still.rgba[i] - live.rgba[i]);
      worst = Math.max(worst, d);
      total += d;
      if (d > 2) off++;
    }
    const mean = total / (still.rgba.length * 0.75);
    console.log(`wash ${theme} ${width}x${height}: largest difference ${worst}, mean ${mean.toFixed(3)}, ${off} channels off by more than 2`);
    // Rounding in 8 bits makes them differ by a level or two; a wrong shape or a fade through black
    // makes the mean several levels.
    assert.ok(mean < 1.5, `${theme} at ${width}x${height}: the picture differs from the live wash (mean ${mean.toFixed(2)})`);
  }
  await setTheme("dark");
  await resizeMain(1280, 800);
});

test("the mini window is 280x96 on every opening", async () => {
  for (let opening = 1; opening <= 3; opening++) {
    assert.equal((await session.invoke("cmd_toggle_mini")).ok, true);
    const mini = await findWindow("^VevoZodid Mini$");
    const size = await waitUntil(() => {
      const g = geometry(mini);
      return g.width > 1 && g;
    }, "the mini window's size");
    assert.deepEqual([size.width, size.height], [280, 96], `opening ${opening}`);
    assert.equal((await session.invoke("cmd_toggle_mini")).ok, true);
    await waitUntil(() => {
      try {
        xdo("search", "--onlyvisible", "--name", "^VevoZodid Mini$");
        return false;
      } catch {
        return true;
      }
    }, "the mini window to close");
  }
});

test("a new view starts scrolled to the top", async () => {
  await resizeMain(720, 480);
  await openView("nowplaying");
  const scrolled = await session.exec(
    `const main = document.querySelector(".layout__main"); main.scrollTop = 400; return main.scrollTop;`,
  );
  assert.ok(scrolled > 0, "Now Playing scrolls at 720x480");
  await openView("settings");
  assert.equal(await session.exec(`return document.querySelector(".layout__main").scrollTop;`), 0);
  await resizeMain(1280, 800);
});

// A family in a font stack that WebKitGTK cannot match draws nothing and costs a lookup for every
// font style at the first layout. A family that matches draws a sample alike whichever fallback
// follows it; one that does not falls through to two different fallbacks.
test("every family the font stacks name is drawn with a face of its own", async () => {
  const unmatched = await session.exec(`
    const root = getComputedStyle(document.documentElement);
    const families = ["--font-display", "--font-mono"].flatMap((token) =>
      root.getPropertyValue(token).split(",").map((f) => f.trim()).filter(Boolean));
    const probe = document.createElement("span");
    probe.textContent = "Hamburgefonstiv 0123";
    probe.style.cssText = "position: fixed; left: 0; top: 0; font-size: 32px; white-space: pre; visibility: hidden";
    document.body.append(probe);
    const width = (stack) => { probe.style.fontFamily = stack; return probe.getBoundingClientRect().width; };
    const missing = [...new Set(families)].filter((f) => width(f + ", monospace") !== width(f + ", serif"));
    probe.remove();
    return missing;`);
  assert.deepEqual(unmatched, []);
});

// Settings with its derived key row shown (any signature derives one).
async function showDerivedKey() {
  await session.type(`//textarea[contains(@class, "mek__signature")]`, "0x1234");
  await session.click(`//button[contains(@class, "mek__derive")]`);
  await session.waitFor(`return !!document.querySelector(".mek__key")?.textContent;`);
}

test("every text of every view reads at 4.5:1 or more against what it is drawn on, in both themes", async () => {
  const offenders = [];
  const figures = {};
  for (const theme of ["dark", "light"]) {
    await setTheme(theme);
    for (const view of VIEWS) {
      await openView(view);
      if (view === "settings") await showDerivedKey();
      await coloursSettled();
      const found = await session.exec(CONTRAST_WALK, [".layout", 4.5]);
      figures[`${theme} ${view}`] = found;
      offenders.push(...found.offenders.map((o) => ({ theme, view, ...o })));
    }
    await openWallet();
    await coloursSettled();
    const found = await session.exec(CONTRAST_WALK, [".layout", 4.5]);
    figures[`${theme} wallet`] = found;
    offenders.push(...found.offenders.map((o) => ({ theme, view: "wallet", ...o })));
    await leaveWallet();
  }
  await setTheme("dark");
  writeFileSync(`${out}/contrast.json`, JSON.stringify(figures, null, 1));
  for (const [where, found] of Object.entries(figures)) {
    assert.ok(found.checked > 0, `${where}: no text found`);
    if (found.skipped.length) console.log(`${where}: not decided: ${found.skipped.join("; ")}`);
  }
  assert.deepEqual(offenders, []);
});

// In the page: the texts under `arguments[0]` that are cut short without an ellipsis, or drawn
// outside their own box or the window, as { element, text, fault }. A box that scrolls may hide
// what lies outside it; faded-out and hidden elements are not looked at.
const FIT_WALK = `
  const fade = (el) => { let o = 1; for (let n = el; n; n = n.parentElement) o *= parseFloat(getComputedStyle(n).opacity); return o; };
  const shown = (el) => { const r = el.getBoundingClientRect(); const s = getComputedStyle(el);
    return r.width > 0 && r.height > 0 && s.visibility === "visible" && fade(el) > 0.05; };
  const label = (el) => el.tagName.toLowerCase() + (typeof el.className === "string" && el.className.trim() ? "." + el.className.trim().split(/\\s+/).join(".") : "");
  const scrollsSideways = (el) => { for (let n = el.parentElement; n; n = n.parentElement)
    if (/auto|scroll/.test(getComputedStyle(n).overflowX) && n.scrollWidth > n.clientWidth) return true; return false; };
  const found = [];
  for (const el of document.querySelectorAll(arguments[0] + " *")) {
    const texts = [...el.childNodes].filter((n) => n.nodeType === 3 && n.textContent.trim());
    if (!texts.length || !shown(el)) continue;
    const s = getComputedStyle(el);
    const words = texts.map((n) => n.textContent.trim()).join(" ").slice(0, 40);
    const fault = (what) => found.push({ element: label(el), text: words, fault: what });
    if (/hidden|clip/.test(s.overflowX) && el.scrollWidth > el.clientWidth + 1 && s.textOverflow !== "ellipsis")
      fault("cut short without an ellipsis: " + el.scrollWidth + " px in " + el.clientWidth);
    if (s.display.startsWith("inline") && !s.display.includes("block")) continue;  // its box is its text
    const box = el.getBoundingClientRect();
    const sideways = scrollsSideways(el);
    for (const n of texts) {
      const range = document.createRange();
      range.selectNodeContents(n);
      for (const r of range.getClientRects()) {
        if (r.width < 1) continue;
        if (s.overflowX === "visible" && (r.left < box.left - 1 || r.right > box.right + 1)) {
          fault("outside its box: text " + Math.round(r.left) + "-" + Math.round(r.right) + ", box " + Math.round(box.left) + "-" + Math.round(box.right));
          break;
        }
        if (!sideways && (r.left < -1 || r.right > innerWidth + 1)) {
          fault("outside the window: text " + Math.round(r.left) + "-" + Math.round(r.right) + " of " + innerWidth);
          break;
        }
      }
    }
  }
  return found;
`;

test("every view in both themes at three sizes, and in Japanese: no text cut short without an ellipsis or outside its box", async () => {
  const faults = [];
  const look = async (name) => {
    await shot(name);
    faults.push(...(await session.exec(FIT_WALK, [".layout"])).map((f) => ({ where: name, ...f })));
  };
  for (const [width, height] of [
    [720, 480],
    [1280, 800],
    [1920, 1080],
  ]) {
    await resizeMain(width, height);
    for (const theme of ["dark", "light"]) {
      await setTheme(theme);
      for (const view of VIEWS) {
        await openView(view);
        await look(`view-${view}-${theme}-${width}x${height}`);
      }
      await openWallet();
      await look(`view-wallet-${theme}-${width}x${height}`);
      await leaveWallet();
    }
  }
  await setTheme("dark");
  await session.exec(`localStorage.setItem("vevozodid.lang", "ja"); window.__old = true; setTimeout(() => location.reload(), 0);`);
  await session.waitFor(`return !window.__old && !!document.querySelector(".titlebar");`);
  await resizeMain(1280, 800);
  for (const view of VIEWS) {
    await openView(view);
    await look(`view-${view}-ja-1280x800`);
  }
  await session.exec(`localStorage.setItem("vevozodid.lang", "en"); window.__old = true; setTimeout(() => location.reload(), 0);`);
  await session.waitFor(`return !window.__old && !!document.querySelector(".titlebar");`);
  assert.deepEqual(faults, []);
});
