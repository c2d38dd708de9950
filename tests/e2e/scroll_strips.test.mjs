// No box of the real window shows a scroll strip it does not need: the welcome's steps, every view
// of both workspaces, the dialogs and the cards over them, at 720×480 and 1920×1080. A box may
// scroll only where something inside it reaches past what it shows; room kept for a focus ring or
// a shadow is no reason.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { makeTone } from "./journey-rig.mjs";
import { freshHome, settleDemo, startConfigured } from "./webdriver.mjs";

const tmp = process.env.VZ_E2E_TMP;
const out = process.env.VZ_E2E_OUT;
const library = `${tmp}/strips-library`;
const SIGNATURE = "0x" + "c3".repeat(65);
const PASSWORD = "strips-vault-pass";
const SIZES = [[720, 480], [1920, 1080]];
let session;

// In the page: every shown box that scrolls (overflow auto or scroll) further than anything inside
// it reaches, sideways, or up and down with a strip that shows, as "box: axis scroll/client".
// What lies inside a box that scrolls on its own counts by that box, not by its contents.
const STRIPS = `
  const label = (el) => el.tagName.toLowerCase() + (typeof el.className === "string" && el.className.trim() ? "." + el.className.trim().split(/\\s+/).join(".") : "");
  const scrolls = (el, axis) => /auto|scroll/.test(getComputedStyle(el)[axis === "x" ? "overflowX" : "overflowY"]);
  const shown = (el) => { const r = el.getBoundingClientRect(); return r.width > 0 && r.height > 0 && getComputedStyle(el).visibility !== "hidden"; };
  const found = [];
  for (const el of [document.scrollingElement, ...document.querySelectorAll("body *")]) {
    if (!el || !shown(el)) continue;
    for (const axis of ["x", "y"]) {
      if (el !== document.scrollingElement && !scrolls(el, axis)) continue;
      const [size, client] = axis === "x" ? [el.scrollWidth, el.clientWidth] : [el.scrollHeight, el.clientHeight];
      if (size <= client) continue;
      // Up and down only a strip that shows counts (a reading view that scrolls itself hides its
      // own); sideways the box must not scroll at all.
      const s = getComputedStyle(el);
      const strip = el.offsetWidth - el.clientWidth - parseFloat(s.borderLeftWidth) - parseFloat(s.borderRightWidth);
      if (axis === "y" && el !== document.scrollingElement && strip < 1) continue;
      // How far the contents reach past the box's inner edge, from where it is scrolled to.
      const box = el.getBoundingClientRect();
      const end = axis === "x" ? box.left + el.clientLeft + client : box.top + el.clientTop + client;
      const scrolled = axis === "x" ? el.scrollLeft : el.scrollTop;
      let reach = -Infinity;
      for (const d of el.querySelectorAll("*")) {
        if (!shown(d) || getComputedStyle(d).position === "fixed") continue;
        let inner = false;
        for (let n = d.parentElement; n && n !== el; n = n.parentElement) if (scrolls(n, axis)) { inner = true; break; }
        if (inner) continue;
        const r = d.getBoundingClientRect();
        reach = Math.max(reach, (axis === "x" ? r.right : r.bottom) + scrolled);
      }
      if (reach <= end + 1) found.push(label(el) + ": " + axis + " " + size + "/" + client);
    }
  }
  return found;`;

const faults = [];
async function look(where) {
  await session.waitFor(`return document.getAnimations().every((a) => a.playState !== "running" || a.effect?.getTiming().iterations === Infinity);`);
  await session.execAsync(`const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`);
  const found = await session.exec(STRIPS);
  if (found.length) {
    faults.push(...found.map((f) => `${where}: ${f}`));
    writeFileSync(`${out}/strips-${where.replace(/\W+/g, "-")}.png`, await session.screenshot());
  }
}

async function resize(width, height) {
  await session.cmd("POST", "/window/rect", { width, height });
  await session.waitFor(`return innerWidth <= arguments[0] && innerHeight <= arguments[1] && innerWidth >= arguments[0] - 40;`,
    { args: [width, height] });
}

const click = (selector) => session.exec(`document.querySelector(arguments[0]).click(); return true;`, [selector]);

// The rail marks the new view at once while the old one still fades out at full opacity at first:
// the view shown before the click is marked, so that only the new one is waited for.
async function openView(view) {
  await session.exec(`const shown = arguments[0] === "settings" ? !!document.querySelector(".settings__select")
      : document.querySelector(".rail__item--active")?.dataset.view === arguments[0];
    if (!shown) for (const v of document.querySelectorAll(".layout__view")) v.dataset.left = "1";
    return true;`, [view]);
  if (view === "settings") await click(".titlebar [title=Settings]");
  else await click(`.rail__item[data-view="${view}"]`);
  await session.waitFor(`const v = document.querySelectorAll(".layout__view");
    return v.length === 1 && !v[0].dataset.left && getComputedStyle(v[0]).opacity === "1" &&
      (arguments[0] === "settings" ? !!document.querySelector(".settings__select") : document.querySelector(".rail__item--active")?.dataset.view === arguments[0]);`,
  { args: [view] });
}

const closeWith = async (key, gone) => {
  await session.press(key);
  await session.waitFor(`return !document.querySelector(arguments[0]);`, { args: [gone] });
};

before(async () => {
  makeTone(`${library}/harbour.mp3`, { seconds: 20, hz: 440, tags: { title: "Harbour Lights", artist: "Ada Brisk" } });
  mkdirSync(`${tmp}/strips-source`, { recursive: true });
  execFileSync("sox", ["-n", "-r", "44100", "-b", "16", "-c", "2", `${tmp}/strips-source/short.wav`, "synth", "1", "sine", "330"]);
  session = await startConfigured("strips", { dialogs: [library] }, { settle: false, welcome: true, env: freshHome("strips") });
  const pubkey = await session.invokeValue("cmd_derive_pubkey", { signature: SIGNATURE });
  await session.invokeValue("cmd_convert_to_wxk_wallet", { input: `${tmp}/strips-source/short.wav`, output: `${library}/gated.wxk`,
    recipients: [{ wallet: "ana", pubkey }], quality: "original" });
});

after(async () => {
  await session?.quit();
});

test("the welcome's steps need no scroll strip at either size", async () => {
  await session.waitFor(`return !!document.querySelector(".onboarding");`);
  for (const [width, height] of SIZES) {
    await resize(width, height);
    for (let step = 1; step <= 5; step++) {
      await session.exec(`document.querySelectorAll(".onboarding__dots button")[arguments[0] - 1]?.click(); return true;`, [step]);
      await session.waitFor(`return document.querySelector(".onboarding")?.dataset.step === String(arguments[0]);`, { args: [step] });
      await look(`welcome step ${step} ${width}x${height}`);
    }
  }
  await session.finishWelcome();
  await settleDemo(session);
  assert.deepEqual(faults.splice(0), []);
});

test("no view, dialog or card shows a scroll strip it does not need, at 720×480 and 1920×1080", async () => {
  await openView("files");
  await click(".local-files .primary-button");
  await session.waitFor(`return document.querySelectorAll(".file-row").length >= 2;`);
  for (const [width, height] of SIZES) {
    await resize(width, height);
    for (const view of ["nowplaying", "library", "files", "convert", "radio", "liked", "playlists", "lyrics", "equaliser", "about", "settings"])
      await openView(view).then(() => look(`${view} ${width}x${height}`));

    // The add-to-playlist card, with a playlist in its list.
    await openView("nowplaying");
    await session.exec(`[...document.querySelectorAll(".np-button")].at(-1).click(); return true;`);
    await session.waitFor(`return !!document.querySelector(".pl-dialog");`);
    if (!(await session.exec(`return !!document.querySelector(".pl-dialog__item");`))) {
      await session.exec(`const f = document.querySelector(".pl-dialog__name");
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(f, "Strips");
        f.dispatchEvent(new Event("input", { bubbles: true })); return true;`);
      await click(".pl-dialog__create-button");
      await session.waitFor(`return !!document.querySelector(".pl-dialog__item");`);
    }
    await look(`playlist dialog ${width}x${height}`);
    await closeWith("Escape", ".pl-dialog");

    // The unlock dialog of a gated track.
    await openView("files");
    await session.exec(`[...document.querySelectorAll(".file-row")].find((r) => r.textContent.includes("gated")).click(); return true;`);
    await session.waitFor(`return !!document.querySelector(".modal-layer [role=dialog], [role=dialog] .modal-card, .modal-card");`);
    await look(`unlock dialog ${width}x${height}`);
    await closeWith("Escape", ".modal-layer");

    // The full-screen player and the shortcuts card over it.
    await session.press(["Control", "f"]);
    await session.waitFor(`return !!document.querySelector(".fullscreen");`);
    await look(`full screen ${width}x${height}`);
    await session.press(["Control", "/"]);
    await session.waitFor(`return !!document.querySelector(".shortcuts__panel");`);
    await look(`shortcuts ${width}x${height}`);
    await closeWith("Escape", ".shortcuts");
    await click(".fs-close");
    await session.waitFor(`return !document.querySelector(".fullscreen");`);

    // The wallet: its set-up form first, then every section of an unlocked wallet and its dialogs.
    await click("button[data-workspace=wallet]");
    await session.waitFor(`return !!document.querySelector(".wl-setup, .wl-unlock, .wl-page");`);
    if (await session.exec(`return !!document.querySelector(".wl-setup");`)) {
      await look(`wallet set-up ${width}x${height}`);
      await session.invokeValue("cmd_wallet_create", { name: "Strips", password: PASSWORD });
      await click("button[data-workspace=player]");
      await click("button[data-workspace=wallet]");
    }
    await session.waitFor(`return !!document.querySelector(".wl-page");`, { timeoutMs: 30000 });
    for (const section of ["overview", "wallets", "send", "receive", "activity", "contacts", "backup"]) {
      await click(`.rail__item[data-view="${section}"]`);
      await session.waitFor(`return document.querySelector(".rail__item--active")?.dataset.view === arguments[0];`, { args: [section] });
      await look(`wallet ${section} ${width}x${height}`);
      if (section === "overview") {
        await click(".wl-active .wl-self-start");
        await session.waitFor(`return !!document.querySelector("[role=dialog]");`);
        await look(`receive dialog ${width}x${height}`);
        await closeWith("Escape", "[role=dialog]");
      }
      if (section === "wallets") {
        await click(".wl-row--spread .wl-btn-secondary");
        await session.waitFor(`return !!document.querySelector("[role=dialog]");`);
        await look(`add wallet dialog ${width}x${height}`);
        await closeWith("Escape", "[role=dialog]");
      }
    }
    await click("button[data-workspace=player]");
    await session.waitFor(`return !!document.querySelector('.rail__item[data-view="nowplaying"]');`);
  }
  const found = faults.splice(0);
  assert.deepEqual(found, [], found.join("\n"));
});
