// The main window from the keyboard alone, in the real program: arrow keys on a slider move only
// that slider, the seek and volume bars are reached with Tab and moved with the arrows, every
// dialog takes the focus, keeps Tab inside itself, closes on Escape and gives the focus back, a
// language chosen with the arrows keeps the focus on its selector, and a long folder conversion
// outlives a trip to another view. Screenshots of these views at 720×480 in Japanese and German.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { cls, row, startConfigured } from "./webdriver.mjs";

const tmp = process.env.VZ_E2E_TMP;
const out = process.env.VZ_E2E_OUT;
const library = `${tmp}/keyboard-library`;
const long = `${tmp}/keyboard-long`;
const SIGNATURE = "0x" + "a1".repeat(65);
let session;

/** Presses each key in turn; a list presses its keys together (a modifier first). */
const press = (...keys) => session.press(...keys);

const invoke = (name, args) => session.invokeValue(name, args);
const state = () => invoke("cmd_get_state");

// What has the focus: its dialog (if any) and a short description of the element.
const focus = () =>
  session.exec(`const e = document.activeElement;
    return { dialog: e?.closest("[role=dialog]")?.getAttribute("aria-label") ?? null,
             what: e === document.body ? "body" : e.tagName.toLowerCase() + (e.getAttribute("aria-label") ? "[" + e.getAttribute("aria-label") + "]" : "") +
                   (e.textContent.trim() ? " " + e.textContent.trim().slice(0, 30) : "") };`);

/** Focuses the element as a user's earlier click would have. */
const focusOn = (selector) =>
  session.exec(`const e = document.querySelector(arguments[0]); e.focus(); return document.activeElement === e;`, [selector]);

// Opens a player view by its id and waits until the view shown before has left and the new one
// is fully in.
async function openView(view) {
  await session.exec(`window.__previousView = document.querySelector(".layout__view");
    const already = document.querySelector(".rail__item--active")?.dataset.view === arguments[0];
    if (already) window.__previousView = null;
    document.querySelector('.rail__item[data-view="' + arguments[0] + '"]').click();`, [view]);
  await session.waitFor(`const v = document.querySelectorAll(".layout__view");
    return document.querySelector(".rail__item--active")?.dataset.view === arguments[0] && v.length === 1 &&
           v[0] !== window.__previousView && getComputedStyle(v[0]).opacity === "1";`, { args: [view] });
}

/**
 * Opens a dialog with `open`, then checks that it has the focus, that twice as many Tab presses
 * as it has controls (and Shift+Tab) never leave it, that Escape closes it and that the focus is
 * back on `opener`.
 */
async function checkDialog(label, opener, open) {
  await focusOn(opener);
  await open();
  await session.waitFor(`return document.activeElement?.closest("[role=dialog]")?.getAttribute("aria-label") === arguments[0];`,
    { args: [label] });
  const stops = await session.exec(
    `return [...document.querySelector('[role=dialog][aria-label="' + arguments[0] + '"]')
       .querySelectorAll("button:not([disabled]), input, textarea, select, [tabindex='0']")].length;`, [label]);
  assert.ok(stops > 0, `${label}: no controls`);
  const seen = new Set();
  for (let i = 0; i < stops * 2 + 1; i++) {
    await press(i % 3 === 2 ? ["Shift", "Tab"] : "Tab");
    const now = await focus();
    assert.equal(now.dialog, label, `${label}: Tab press ${i + 1} left the dialog for ${now.what}`);
    seen.add(now.what);
  }
  assert.ok(seen.size >= Math.min(2, stops), `${label}: Tab stayed on ${[...seen]}`);
  await press("Escape");
  await session.waitFor(`return !document.querySelector('[role=dialog][aria-label="' + arguments[0] + '"]');`, { args: [label] });
  assert.equal(await session.exec(`return document.activeElement === document.querySelector(arguments[0]);`, [opener]), true,
    `${label}: the focus after Escape is on ${(await focus()).what}, not on what opened it`);
}

function makeFixtures() {
  mkdirSync(library, { recursive: true });
  mkdirSync(long, { recursive: true });
  execFileSync("sox", ["-n", "-r", "44100", "-b", "16", "-c", "2", `${tmp}/keyboard-tone.wav`, "synth", "4", "sine", "440"]);
  // Minutes of sound, so that a conversion at 128 kbit/s runs long enough to leave its view.
  for (const [name, hz] of [["one.wav", 330], ["two.wav", 440], ["three.wav", 550], ["four.wav", 660]]) {
    execFileSync("sox", ["-n", "-r", "44100", "-b", "16", "-c", "2", `${long}/${name}`, "synth", "120", "sine", String(hz)]);
  }
}

before(async () => {
  makeFixtures();
  session = await startConfigured("keyboard", { dialogs: [library, long] });
  // A container gated to the wallet that signs SIGNATURE, in the folder Local Files will show.
  const pubkey = await invoke("cmd_derive_pubkey", { signature: SIGNATURE });
  await invoke("cmd_convert_to_wxk_wallet", { input: `${tmp}/keyboard-tone.wav`, output: `${library}/gated.wxk`,
    recipients: [{ wallet: "ana", pubkey }], quality: "original" });
});

after(async () => {
  await session?.quit();
});

test("arrow keys on an equaliser band move that band only: the volume and the track stay", async () => {
  const before = await state();
  const title = await session.text(`//footer//*[${cls("player-bar__title")}]`);
  await openView("equaliser");
  assert.equal(await focusOn(`[role=slider][aria-label="250"]`), true);
  await press("ArrowUp", "ArrowUp", "ArrowUp", "ArrowRight", "ArrowDown");
  await session.waitFor(`return document.querySelector('[role=slider][aria-label="250"]').getAttribute("aria-valuenow") === "1.5";`);
  const after = await state();
  assert.deepEqual(after.eq_bands, [0, 0, 0, 1.5, 0, 0, 0, 0, 0, 0]);
  assert.equal(after.volume, before.volume, `the volume moved from ${before.volume} to ${after.volume}`);
  assert.equal(after.track_id, before.track_id);
  assert.equal(await session.text(`//footer//*[${cls("player-bar__title")}]`), title);
  assert.equal(await session.exec(`return document.querySelector(".volume").getAttribute("aria-valuenow");`), String(Math.round(before.volume * 100)));
  await invoke("cmd_apply_preset", { presetName: "Flat" });
});

test("the seek bar and the volume are reached with Tab and moved with the arrows", async () => {
  const duration = (await state()).duration_seconds;
  assert.ok(duration > 12, `the demo lasts ${duration} s`);
  await focusOn(`.player-bar [aria-label^=Repeat]`);
  await press("Tab");
  assert.equal((await focus()).what.startsWith("div[Seek]"), true, `Tab from repeat reached ${(await focus()).what}`);
  await press("ArrowRight", "ArrowRight");
  const sought = await session.waitFor(`const v = Number(document.querySelector(".seek__track").getAttribute("aria-valuenow"));
    return v >= 10 && v;`);
  assert.ok(sought < 14, `two presses sought to ${sought} s`);
  let position;
  for (const deadline = Date.now() + 10000; Date.now() < deadline; ) {
    position = (await state()).position_seconds;
    if (position >= 9.5) break;
    await sleep(50);
  }
  assert.ok(position >= 9.5, `the back end plays from ${position} s`);

  await press("Tab");
  assert.equal((await focus()).what.startsWith("div[Volume]"), true, `the next Tab reached ${(await focus()).what}`);
  const volume = (await state()).volume;
  await press("ArrowDown", "ArrowDown");
  await session.waitFor(`return document.querySelector(".volume").getAttribute("aria-valuenow") === arguments[0];`,
    { args: [String(Math.round(volume * 100) - 10)] });
  const after = await state();
  assert.ok(Math.abs(after.volume - (volume - 0.1)) < 1e-6, `the back end's volume is ${after.volume}`);
  // The bars take clicks 4 px above their drawn rail.
  const hit = await session.exec(`const bar = document.querySelector(".seek__track").getBoundingClientRect();
    const rail = document.querySelector(".seek__rail").getBoundingClientRect();
    return { bar: bar.height, rail: rail.height,
             above: document.elementFromPoint(rail.left + rail.width / 2, rail.top - 4)?.closest(".seek__track") !== null };`);
  assert.deepEqual(hit, { bar: 16, rail: 4, above: true });
  await press(" ");
  await session.waitFor(`return document.querySelector(".play-button").getAttribute("aria-label") === "Play";`);
});

// Gives the first element at `xpath` an id, so that it can be focused and compared by selector.
const mark = (xpath, id) =>
  session.exec(`const e = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
    e.id = arguments[1]; return true;`, [xpath, id]);
const clickOn = (selector) => () => session.exec(`document.querySelector(arguments[0]).click(); return true;`, [selector]);

test("every dialog takes the focus, keeps Tab inside, closes on Escape and gives the focus back", async () => {
  await openView("nowplaying");
  await mark(`//button[${cls("np-button")}][normalize-space()="Playlist"]`, "kb-playlist");
  await checkDialog("Add to playlist", "#kb-playlist", clickOn("#kb-playlist"));

  await openView("files");
  await session.click(`//button[normalize-space()="Choose folder"]`);
  await session.find(row("gated"));
  await mark(row("gated"), "kb-gated");
  await checkDialog("Wallet-gated track", "#kb-gated", clickOn("#kb-gated"));

  // The shortcuts card, opened from a text field.
  await focusOn(".titlebar input");
  await press(["Control", "/"]);
  await session.waitFor(`return !!document.activeElement?.closest(".shortcuts__panel");`);
  await press("Tab", "Tab", ["Shift", "Tab"]);
  assert.equal(await session.exec(`return !!document.activeElement?.closest(".shortcuts__panel");`), true);
  await press("Escape");
  await session.waitFor(`return !document.querySelector(".shortcuts");`);
  assert.equal(await session.exec(`return document.activeElement === document.querySelector(".titlebar input");`), true);

  // The wallet's dialogs, on a vault of one new wallet.
  await invoke("cmd_wallet_create", { name: "Keys", password: "keyboard-pass-1" });
  await session.exec(`document.querySelector("button[data-workspace=wallet]").click();`);
  await session.find(`//div[${cls("wl-active")}]//button[normalize-space()="Receive"]`);
  await mark(`//div[${cls("wl-active")}]//button[normalize-space()="Receive"]`, "kb-receive");
  await checkDialog("Receive", "#kb-receive", clickOn("#kb-receive"));

  await session.exec(`document.querySelector('.rail__item[data-view="wallets"]').click();`);
  await session.find(`//button[normalize-space()="Add wallet"]`);
  await mark(`//button[normalize-space()="Add wallet"]`, "kb-add");
  await mark(`//button[@title="Reveal private key"]`, "kb-reveal");
  await checkDialog("Add wallet", "#kb-add", clickOn("#kb-add"));
  await checkDialog("Reveal private key", "#kb-reveal", clickOn("#kb-reveal"));
  await session.exec(`document.querySelector("button[data-workspace=player]").click();`);
});

test("a language chosen with the arrow keys keeps the focus on its selector", async () => {
  await session.exec(`document.querySelector(".titlebar [title=Settings]").click();`);
  await session.find(`//select[${cls("settings__select")}]`);
  assert.equal(await focusOn(".settings__select"), true);
  const before = await session.exec(`return document.querySelector(".settings__select").value;`);
  await press("ArrowDown");
  await session.waitFor(`return document.querySelector(".settings__select").value !== arguments[0];`, { args: [before] });
  assert.equal(await session.exec(`return document.activeElement === document.querySelector(".settings__select");`), true,
    `the focus went to ${(await focus()).what}`);
  await press("ArrowUp");
  await session.waitFor(`return document.querySelector(".settings__select").value === arguments[0];`, { args: [before] });
});

test("a folder conversion keeps running across a view switch, then shows its result", async () => {
  await openView("convert");
  await session.exec(`document.querySelector(".convert__quality").value = "128";
    document.querySelector(".convert__quality").dispatchEvent(new Event("change", { bubbles: true })); return true;`);
  await session.click(`//button[normalize-space()="Convert a whole folder (open)"]`);
  await session.waitForText(`//button[${cls("convert__primary")}]`, (t) => t === "Converting…", "the convert button while converting");
  await openView("radio");
  await openView("convert");
  const shown = await session.exec(`return { label: document.querySelector(".convert__primary").innerText,
    primary: document.querySelector(".convert__primary").getAttribute("aria-disabled") === "true",
    folder: document.querySelector(".convert__folder").getAttribute("aria-disabled") === "true",
    result: !!document.querySelector(".convert__success, .convert__error") };`);
  assert.deepEqual(shown, { label: "Converting…", primary: true, folder: true, result: false });
  await session.waitForText(`//div[${cls("convert__success")}]`, (t) => t === `Converted 4 file(s) in ${long} (open — anyone can play)`,
    "the folder's result", 240000);
  assert.equal(await session.exec(`return document.querySelector(".convert__folder").hasAttribute("aria-disabled");`), false);
});

// Chooses a language the way the Settings selector does.
async function chooseLanguage(code) {
  await session.exec(`document.querySelector(".titlebar [title=Settings]").click();`);
  await session.find(`//select[${cls("settings__select")}]`);
  await session.exec(`const select = document.querySelector(".settings__select");
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(select, arguments[0]);
    select.dispatchEvent(new Event("change", { bubbles: true })); return true;`, [code]);
  await session.waitFor(`return document.querySelector(".settings__select").value === arguments[0];`, { args: [code] });
}

// Two animation frames: whatever the last change laid out has been painted.
const painted = () => session.execAsync(`const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`);
async function shot(name) {
  // The pointer off the rail, which folds it as after a user's pick of a view.
  const { width, height } = await session.exec(`return { width: innerWidth, height: innerHeight };`);
  const to = (x) => ({ type: "pointerMove", duration: 0, origin: "viewport", x, y: Math.round(height / 3) });
  await session.cmd("POST", "/actions", {
    actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [to(width - 48), to(width - 24)] }],
  });
  await session.waitFor(`return document.querySelector(".rail").getBoundingClientRect().width <= 60;`);
  await session.waitFor(`return [...document.querySelectorAll(".layout__view")].every((v) => getComputedStyle(v).opacity === "1");`);
  await painted();
  writeFileSync(`${out}/${name}.png`, await session.screenshot());
}

test("screens of the mended views at 720×480 in Japanese and German", async () => {
  await session.cmd("POST", "/window/rect", { width: 720, height: 480 });
  await session.waitFor(`return innerWidth <= 720 && innerHeight <= 480;`);
  for (const lang of ["ja", "de"]) {
    await chooseLanguage(lang);
    await shot(`keyboard-${lang}-settings`);
    await session.exec(`document.querySelector('.rail__item[data-view="equaliser"]').click();`);
    await session.waitFor(`return !!document.querySelector('[role=slider][aria-label="1k"]');`);
    await focusOn(`[role=slider][aria-label="1k"]`);
    await press("ArrowUp", "ArrowUp");
    await shot(`keyboard-${lang}-equaliser`);
    await invoke("cmd_apply_preset", { presetName: "Flat" });
    await session.exec(`document.querySelector('.rail__item[data-view="convert"]').click();`);
    await session.waitFor(`return !!document.querySelector(".convert__success");`);
    await session.exec(`document.querySelector(".convert__success").scrollIntoView({ block: "center" }); return true;`);
    await focusOn(".seek__track");
    await shot(`keyboard-${lang}-convert-result`);
    await session.exec(`document.querySelector('.rail__item[data-view="nowplaying"]').click();`);
    await session.waitFor(`return !!document.querySelector(".np-button");`);
    await mark(`(//button[${cls("np-button")}])[3]`, "kb-playlist");
    await clickOn("#kb-playlist")();
    await session.waitFor(`return !!document.activeElement?.closest(".pl-dialog");`);
    await shot(`keyboard-${lang}-playlist-dialog`);
    await press("Escape");
    await session.exec(`document.querySelector("button[data-workspace=wallet]").click();`);
    await session.waitFor(`return !!document.querySelector('.rail__item[data-view="overview"]');`);
    await session.exec(`document.querySelector('.rail__item[data-view="overview"]').click();`);
    await session.waitFor(`return !!document.querySelector(".wl-badge");`);
    await shot(`keyboard-${lang}-wallet-overview`);
    const badge = await session.exec(`const b = document.querySelector(".wl-badge").getBoundingClientRect(); return b.height;`);
    assert.ok(badge < 24, `the ${lang} "Active" badge is ${badge} px high: it wraps`);
    await session.exec(`document.querySelector('.rail__item[data-view="activity"]').click();`);
    await session.waitFor(`return !!document.querySelector(".wl-page .wl-field");`);
    await shot(`keyboard-${lang}-activity-key`);
    await session.exec(`document.querySelector("button[data-workspace=player]").click();`);
  }
  await chooseLanguage("en");
});
