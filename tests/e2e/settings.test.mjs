// The first start's welcome, the theme that follows the desktop, the keyboard in the real window
// (the web view's own reload, close, print and zoom keys do nothing; the queue and its position
// survive) and screenshots of Settings, Player Info, the shortcuts card and a welcome step.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { Session, settleDemo } from "./webdriver.mjs";
import { NullSink, until } from "./pulse.mjs";

const tmp = process.env.VZ_E2E_TMP;
const out = process.env.VZ_E2E_OUT;
const music = `${tmp}/settings-music`;
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
let session;
let sink;

after(async () => {
  await session?.quit();
  sink?.stop();
});

const xdo = (...args) => execFileSync("xdotool", args.map(String), { encoding: "utf8" }).trim();

// A real pointer click on the first shown element matching the CSS selector; retried while an
// animation still covers it.
async function click(selector) {
  await until(async () => {
    try {
      const found = await session.cmd("POST", "/element", { using: "css selector", value: selector });
      await session.cmd("POST", `/element/${found[ELEMENT]}/click`, {});
      return true;
    } catch (error) {
      if (!/no such element|not interactable|intercepted|stale/.test(error.message)) throw error;
      return false;
    }
  }, `a click on ${selector}`);
}

const shot = async (name) => writeFileSync(`${out}/${name}.png`, await session.screenshot());

// Before a screenshot: the pointer off the rail (a click on the view's title), the rail folded and
// every fade finished.
async function settle(selectors = [".layout__view"]) {
  if (await session.exec(`return !!document.querySelector(".layout__view .view__title") && !document.querySelector(".onboarding, .shortcuts");`)) {
    await click(".layout__view .view__title");
  }
  await session.waitFor(
    `return document.querySelector(".rail").getBoundingClientRect().width <= 60 &&
            arguments[0].every((s) => document.querySelector(s) && getComputedStyle(document.querySelector(s)).opacity === "1");`,
    { args: [selectors] },
  );
}
const appliedTheme = () => session.exec(`return document.documentElement.dataset.theme;`);

async function start(options = {}) {
  const config = `${tmp}/settings-config.json`;
  writeFileSync(config, JSON.stringify({ dialogs: [music] }));
  session = await Session.start({ binary: process.env.VZ_BINARY, args: ["--test-config", config], ...options });
  await session.waitFor(`return document.readyState === "complete" && !!document.querySelector(".titlebar");`);
}

async function restart(options) {
  await session.quit();
  await start(options);
}

// The program's main window, focused, so that xdotool's keys reach it as a user's would.
async function focusMain() {
  const id = await until(() => {
    try {
      return xdo("search", "--onlyvisible", "--pid", session.programPid(), "--name", "^VevoZodid$").split("\n")[0];
    } catch {
      return "";
    }
  }, "the main window");
  xdo("windowfocus", "--sync", id);
  return id;
}

function shownWindows() {
  try {
    return xdo("search", "--onlyvisible", "--pid", session.programPid(), "--name", ".").split("\n").sort();
  } catch {
    return [];
  }
}

// Presses keys on the real keyboard and waits until the page has seen each one.
async function press(...keys) {
  for (const key of keys) {
    const seen = await session.exec(`return window.__keys.length;`);
    xdo("key", "--clearmodifiers", key);
    await session.waitFor(`return window.__keys.length > arguments[0];`, { args: [seen] });
  }
}

async function watchKeys() {
  await session.exec(`window.__keys = [];
    window.addEventListener("keydown", (e) => {
      if (!["Control", "Shift", "Alt", "Meta"].includes(e.key)) window.__keys.push(e.key);
    });`);
}

const playerBar = () =>
  session.exec(`const bar = document.querySelector(".player-bar");
    return { title: bar.querySelector(".player-bar__title").innerText,
             elapsed: bar.querySelector(".seek__time--elapsed").innerText,
             play: document.querySelector(".play-button").getAttribute("aria-label") };`);

test("the first start shows the welcome, in the desktop's dark preference; finished, a restart does not", async () => {
  await start({ welcome: true, env: { GTK_THEME: "Adwaita:dark" } });
  await session.waitFor(`return document.querySelector(".onboarding")?.dataset.step === "1";`);
  // Nothing stored: the theme is "auto", and WebKitGTK reports GTK's dark variant.
  assert.equal(await session.exec(`return matchMedia("(prefers-color-scheme: light)").matches;`), false);
  assert.equal(await appliedTheme(), "dark");

  await click(".onboarding__next");
  await session.waitFor(`return document.querySelector(".onboarding__title")?.innerText === "Add your music.";`);
  await settle([".onboarding", ".onboarding__step"]);
  await shot("settings-onboarding-dark");
  for (let step = 3; step <= 5; step++) {
    await click(".onboarding__next");
    await session.waitFor(`return document.querySelector(".onboarding")?.dataset.step === arguments[0];`, { args: [String(step)] });
  }
  await session.waitFor(`return document.querySelector(".onboarding__next")?.innerText.startsWith("Start listening");`);
  await click(".onboarding__next");
  await session.waitFor(`return !document.querySelector(".onboarding");`);
  const record = await session.exec(`return localStorage.getItem("vevozodid.onboarding.completed");`);
  assert.match(record, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);

  await restart({ welcome: true });
  await session.waitFor(`return document.getElementById("root").childElementCount > 0;`);
  assert.equal(await session.exec(`return !!document.querySelector(".onboarding");`), false);
  assert.equal(await session.exec(`return localStorage.getItem("vevozodid.onboarding.completed");`), record);
  // Without the dark variant the desktop prefers light, and "auto" follows it.
  assert.equal(await session.exec(`return matchMedia("(prefers-color-scheme: light)").matches;`), true);
  assert.equal(await appliedTheme(), "light");
});

test("the web view's reload, close, print and zoom keys do nothing: the queue and its position survive", async () => {
  mkdirSync(music, { recursive: true });
  for (const [name, hz] of [["First Light", 440], ["Second Wind", 550]]) {
    execFileSync("sox", ["-n", "-r", "44100", "-b", "16", "-c", "2", `${music}/${name}.wav`, "synth", "20", "sine", String(hz), "vol", "0.3"]);
  }
  sink = await NullSink.start(`${tmp}/pulse-settings`);
  await restart();
  await settleDemo(session);
  await click('.rail__item[data-view="files"]');
  await click(".lf__header button");
  await click(".file-row");
  await until(async () => {
    const bar = await playerBar();
    return bar.title === "First Light" && bar.elapsed !== "0:00";
  }, "the first row to play");

  await focusMain();
  await watchKeys();
  await press("space");
  await until(async () => (await playerBar()).play === "Play", "Space to pause");
  const paused = await playerBar();
  await session.exec(`window.__sameDocument = true;`);
  const width = await session.exec(`return document.documentElement.clientWidth;`);
  const windows = shownWindows();

  await press("ctrl+r");
  await session.waitFor(`return !!document.querySelector('.rail__item--active[data-view="radio"]');`);
  await press("F5", "ctrl+shift+r", "ctrl+F5", "ctrl+w", "ctrl+p", "ctrl+plus", "ctrl+equal", "ctrl+minus", "ctrl+0", "ctrl+KP_Add");
  // One more key after them all: anything the keys above started has run by the time it arrives.
  await press("k");
  assert.equal(await session.exec(`return window.__sameDocument === true;`), true, "the page was not reloaded");
  assert.deepEqual(await playerBar(), paused);
  assert.equal(await session.exec(`return document.documentElement.clientWidth;`), width, "no zoom");
  assert.deepEqual(shownWindows(), windows, "no new window (a print dialog)");
  assert.equal((await session.invoke("cmd_get_state")).value.is_playing, false);

  // The card, from the real keyboard, over the paused queue.
  await press("ctrl+slash");
  await session.waitFor(`return !!document.querySelector(".shortcuts__panel");`);
  await press("Escape");
  await session.waitFor(`return !document.querySelector(".shortcuts");`);
});

test("screenshots of Settings, Player Info and the shortcuts card in both themes, and a light welcome step", async () => {
  for (const mode of ["dark", "light"]) {
    await session.exec(`localStorage.setItem("vevozodid.theme", arguments[0]);`, [mode]);
    await click('.rail__item[data-view="nowplaying"]');
    await click('button[title="Settings"]');
    await session.waitFor(`return !!document.querySelector(".settings .mek")`);
    // Choosing in the page applies the theme at once.
    await click(`.pill-group [role=radio]:nth-child(${mode === "dark" ? 1 : 2})`);
    assert.equal(await appliedTheme(), mode);
    await session.waitFor(`return document.querySelector(".mek__message")?.innerText.length > 20;`);
    await settle();
    await shot(`settings-page-${mode}`);
    await session.exec(`document.querySelector(".mek").scrollIntoView({ block: "center" });`);
    await shot(`settings-key-panel-${mode}`);
    await click('.rail__item[data-view="about"]');
    await session.waitFor(`return document.querySelector(".player-info__row .player-info__value")?.innerText.startsWith("v");`);
    const rows = await session.exec(`return [...document.querySelectorAll(".player-info__row")].map((r) => r.innerText.replace(/\\s+/g, " ").trim());`);
    assert.equal(rows[0], "Version v0.1.0 (beta)");
    assert.match(rows[2], /^Platform linux · x86_64$/);
    assert.match(rows[3], /^Engine WebKitGTK \d+\.\d+\.\d+$/);
    assert.ok(rows.includes("Chain ID 80002"), rows.join(" | "));
    await settle();
    await shot(`player-info-${mode}`);
    await press("ctrl+slash");
    await settle([".shortcuts", ".shortcuts__panel"]);
    await shot(`shortcuts-${mode}`);
    await press("Escape");
    await session.waitFor(`return !document.querySelector(".shortcuts");`);
  }
  // The welcome again, as a first start would show it, in the light theme.
  await session.exec(`localStorage.removeItem("vevozodid.onboarding.completed"); setTimeout(() => location.reload(), 0);`);
  await session.waitFor(`return document.querySelector(".onboarding")?.dataset.step === "1";`);
  await settle([".onboarding", ".onboarding__step"]);
  await shot("settings-onboarding-light");
  await click(".onboarding__skip");
  await session.waitFor(`return !document.querySelector(".onboarding");`);
});

test("Cmd/Ctrl + Q quits", async () => {
  const pid = session.programPid();
  await focusMain();
  await watchKeys();
  xdo("key", "--clearmodifiers", "ctrl+q");
  await until(() => {
    try {
      process.kill(pid, 0);
      return false;
    } catch {
      return true;
    }
  }, "the program to end");
});
