// The front end as WebKitGTK draws it in the real program, under a real window manager and a real
// pointer: the equaliser's sliders follow a drag, dropdowns are readable in both themes, every
// control of the full-screen player stays inside the window, the mini window keeps its size, and a
// new view starts at its top. Screenshots of the views land in the output folder.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { findWindow, geometry, startWindowManager, waitUntil, xdo } from "./desktop.mjs";
import { Session, settleDemo } from "./webdriver.mjs";
import { CONTRAST_MODULE, CONTRAST_WALK } from "./contrast.mjs";

const out = process.env.VZ_E2E_OUT;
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

// Two animation frames: whatever the last change laid out has been painted.
const painted = () => session.execAsync(`const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`);

const shot = async (name) => {
  await painted();
  writeFileSync(`${out}/${name}.png`, await session.screenshot());
};

const setTheme = (theme) =>
  session.exec(`document.documentElement.setAttribute("data-theme", arguments[0]);`, [theme]);

// Colours change with a short transition; a measurement waits until none is running.
const coloursSettled = () =>
  session.waitFor(`return document.getAnimations().every((a) => !(a instanceof CSSTransition) || a.playState !== "running" ||
     !/color|background|border/.test(a.transitionProperty));`);

const VIEWS = ["nowplaying", "library", "files", "convert", "radio", "liked", "playlists", "lyrics", "equaliser", "about", "settings"];

before(async () => {
  wm = await startWindowManager();
  session = await Session.start({ binary: process.env.VZ_BINARY });
  await session.waitFor(`return document.readyState === "complete" && !!document.querySelector(".titlebar");`);
  main = await findWindow("^VevoZodid$", "--pid", session.programPid());
  await settleDemo(session);
  await resizeMain(1280, 800);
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
  const start = at(6);
  xdo("mousemove", start.x, start.y);
  await sleep(100);
  xdo("mousedown", 1);
  for (const gain of [5, 3, 1, -1, -3, -4.5]) {
    const p = at(gain);
    xdo("mousemove", p.x, p.y);
    await sleep(40);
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

test("dropdowns: text and box differ enough to read in both themes", async () => {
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
  await session.exec(`document.querySelector(".fs-close").click();`);
  await session.waitFor(`return !document.querySelector(".fullscreen");`);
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

test("every text of every view reads at 4.5:1 or more against what it is drawn on, in both themes", async () => {
  const offenders = [];
  const figures = {};
  for (const theme of ["dark", "light"]) {
    await setTheme(theme);
    for (const view of VIEWS) {
      await openView(view);
      await coloursSettled();
      const found = await session.exec(CONTRAST_WALK, [".layout", 4.5]);
      figures[`${theme} ${view}`] = found;
      offenders.push(...found.offenders.map((o) => ({ theme, view, ...o })));
    }
  }
  await setTheme("dark");
  writeFileSync(`${out}/contrast.json`, JSON.stringify(figures, null, 1));
  for (const [where, found] of Object.entries(figures)) {
    assert.ok(found.checked > 0, `${where}: no text found`);
    if (found.skipped.length) console.log(`${where}: not decided: ${found.skipped.join("; ")}`);
  }
  assert.deepEqual(offenders, []);
});

test("screenshots of every view in both themes at three sizes, and in Japanese", async () => {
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
        await shot(`view-${view}-${theme}-${width}x${height}`);
      }
    }
  }
  await setTheme("dark");
  await session.exec(`localStorage.setItem("vevozodid.lang", "ja"); window.__old = true; setTimeout(() => location.reload(), 0);`);
  await session.waitFor(`return !window.__old && !!document.querySelector(".titlebar");`);
  await resizeMain(1280, 800);
  for (const view of VIEWS) {
    await openView(view);
    await shot(`view-${view}-ja-1280x800`);
  }
  await session.exec(`localStorage.setItem("vevozodid.lang", "en"); window.__old = true; setTimeout(() => location.reload(), 0);`);
  await session.waitFor(`return !window.__old && !!document.querySelector(".titlebar");`);
});
