// The main window under a real window manager, moved by a real pointer: files dragged in from
// another program reach the page as drag notifications with absolute paths (and play, their tags
// read once), and the title bar moves and maximises the window while its controls keep their clicks.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { findWindow, geometry, startWindowManager, waitUntil, xdo } from "./desktop.mjs";
import { Session } from "./webdriver.mjs";

const tmp = process.env.VZ_E2E_TMP;
const out = process.env.VZ_E2E_OUT;
let wm;
let session;
let main;

const windowState = (id) => execFileSync("xprop", ["-id", id, "_NET_WM_STATE"], { encoding: "utf8" });

// Moves the pointer in small steps, as a hand would, so every program sees the motion.
async function glide(from, to, steps = 12) {
  for (let i = 1; i <= steps; i++) {
    xdo("mousemove", Math.round(from.x + ((to.x - from.x) * i) / steps), Math.round(from.y + ((to.y - from.y) * i) / steps));
    await sleep(40);
  }
}

// The screen point of a page element's rectangle, at the given fractions of its size.
async function screenPoint(selector, fx = 0.5, fy = 0.5) {
  const rect = await session.exec(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     return { x: r.left + r.width * arguments[1], y: r.top + r.height * arguments[2] };`,
    [selector, fx, fy],
  );
  const g = geometry(main);
  return { x: Math.round(g.x + rect.x), y: Math.round(g.y + rect.y) };
}

before(async () => {
  wm = await startWindowManager();
  session = await Session.start({ binary: process.env.VZ_BINARY });
  await session.waitFor(`return document.readyState === "complete" && !!document.querySelector(".titlebar");`);
  main = await findWindow("^VevoZodid$", "--pid", session.programPid());
});

after(async () => {
  await session?.quit();
  wm?.kill();
});

test("files dragged in from another program: enter, over, leave, drop with absolute paths, and the track plays", async () => {
  const dir = `${tmp}/dropped files`;
  mkdirSync(dir, { recursive: true });
  const song = `${dir}/Sunrise Tone.wav`;
  const notes = `${dir}/notes.txt`;
  execFileSync("sox", ["-n", "-r", "44100", "-c", "2", "-b", "16", song, "synth", "4", "sine", "440", "vol", "0.3"]);
  writeFileSync(notes, "not music\n");

  // The page's own record of the notifications, next to the application's handler.
  await session.recordCommands();
  await session.execAsync(
    `const done = arguments[arguments.length - 1];
     window.__drops = [];
     Promise.resolve(window.__vevozodid.onDragDrop((e) => window.__drops.push(e))).then(() => done(true));`,
  );
  const source = spawn(process.env.VZ_DRAG_SOURCE, ["40", "40", song, notes], { stdio: "ignore" });
  try {
    const sourceId = await findWindow("^vz-drag-source$");
    const s = geometry(sourceId);
    const outside = { x: s.x + s.width / 2, y: s.y + s.height / 2 };
    const inside = await screenPoint("main, body", 0.5, 0.5);

    xdo("mousemove", outside.x, outside.y);
    await sleep(100);
    xdo("mousedown", 1);
    await glide(outside, inside);
    await session.waitFor(`return !!document.body.textContent.includes("Drop to play");`);
    writeFileSync(`${out}/window-drop-overlay.png`, await session.screenshot());
    await glide(inside, outside);
    await session.waitFor(`return window.__drops.some((e) => e.type === "leave");`);
    await glide(outside, inside);
    await sleep(200);
    xdo("mouseup", 1);
    await session.waitFor(`return window.__drops.some((e) => e.type === "drop");`);

    const drops = await session.exec(`return window.__drops;`);
    const phases = drops.map((e) => e.type).filter((t, i, all) => t !== "over" || all[i - 1] !== "over");
    assert.deepEqual(phases, ["enter", "over", "leave", "enter", "over", "drop"]);
    assert.deepEqual(drops.at(-1).paths, [song, notes]);
    for (const e of drops.slice(0, -1)) assert.deepEqual(e.paths, []);

    // The application's handler: only the song is queued, untagged, and it starts.
    await session.waitFor(`return !document.body.textContent.includes("Drop to play");`);
    const playing = await waitUntil(async () => {
      const state = (await session.invoke("cmd_get_state")).value;
      return state?.is_playing && state;
    }, "the dropped song to play");
    assert.ok(Math.abs(playing.duration_seconds - 4) < 0.05, `duration ${playing.duration_seconds}`);
    await session.waitFor(`return document.querySelector(".player-bar")?.textContent.includes("Sunrise Tone");`);
    assert.ok(await session.exec(`return document.querySelector(".player-bar").textContent.includes("Local file");`));
    // Its tags were read once, before it started; by the time the bar shows it playing, nothing
    // else asks for them.
    await session.waitFor(`return document.querySelector(".player-bar .play-button")?.getAttribute("aria-label") === "Pause";`);
    const about = (await session.commands()).filter((c) => c.args?.path === song).map((c) => c.name);
    assert.deepEqual(about, ["cmd_read_metadata", "cmd_play_file"]);
    // The view still shows the application, not the dropped file.
    assert.match(await session.url(), /^vevozodid:\/\/localhost\//);
  } finally {
    source.kill();
  }
});

// GTK's double-click time on a desktop without settings (400 ms), with room: a press this long
// after the last one starts a new click.
const DOUBLE_CLICK_MS = 500;

// The presses and releases that reach the page, the last press on the page's clock, so that each
// gesture below waits for what it waits for rather than for a fixed time.
async function recordPointer() {
  await session.exec(`if (!window.__pointer) {
      const p = (window.__pointer = { downs: 0, ups: 0, last: -Infinity });
      document.addEventListener("mousedown", (e) => { p.downs++; p.last = e.timeStamp; }, true);
      document.addEventListener("mouseup", () => { p.ups++; }, true);
    }
    return true;`);
}
const pointerSeen = () => session.exec("return { downs: window.__pointer.downs, ups: window.__pointer.ups };");
const seen = (what) =>
  session.waitFor(`const p = window.__pointer; return p.downs >= arguments[0] && p.ups >= arguments[1];`, {
    args: [what.downs ?? 0, what.ups ?? 0],
  });
// Until a press starts a new click rather than the second of a double click.
const pastDoubleClick = () =>
  session.waitFor(`return performance.now() - window.__pointer.last > arguments[0];`, { args: [DOUBLE_CLICK_MS] });
// The window's geometry once two readings in a row agree.
const settledGeometry = (id) => {
  let last = null;
  return waitUntil(() => {
    const now = geometry(id);
    const same = last && JSON.stringify(now) === JSON.stringify(last);
    last = now;
    return same && now;
  }, "the window to settle");
};

test("the title bar moves the window, a double click maximises and restores it, its controls keep their clicks", async () => {
  await recordPointer();
  const before = geometry(main);
  const grip = await screenPoint(".titlebar__spacer");
  xdo("mousemove", grip.x, grip.y);
  const start = await pointerSeen();
  xdo("mousedown", 1);
  await seen({ downs: start.downs + 1 });  // the press reached the page, and the shell's drag rule
  // The window follows the pointer once the shell has begun the move, past the drag threshold:
  // nudged until it does.
  let nudge = 0;
  await waitUntil(() => {
    nudge = nudge === -14 ? -12 : -14;
    xdo("mousemove", grip.x + nudge, grip.y);
    return geometry(main).x !== before.x;
  }, "the window to begin moving");
  await glide(grip, { x: grip.x - 120, y: grip.y + 90 });
  xdo("mouseup", 1);
  const moved = await waitUntil(() => {
    const g = geometry(main);
    return g.x !== before.x && g;
  }, "the window to move");
  assert.ok(Math.abs(moved.x - (before.x - 120)) <= 4 && Math.abs(moved.y - (before.y + 90)) <= 4,
    `moved from ${JSON.stringify(before)} to ${JSON.stringify(moved)}`);

  await pastDoubleClick();  // apart from the press above, so the next two clicks are one double click
  const again = await screenPoint(".titlebar__spacer");
  xdo("mousemove", again.x, again.y);
  xdo("click", "--repeat", 2, "--delay", 80, 1);
  await waitUntil(() => windowState(main).includes("_NET_WM_STATE_MAXIMIZED_VERT"), "the window to maximise");
  await pastDoubleClick();
  const maximised = await screenPoint(".titlebar__spacer");
  xdo("mousemove", maximised.x, maximised.y);
  xdo("click", "--repeat", 2, "--delay", 80, 1);
  await waitUntil(() => !windowState(main).includes("_NET_WM_STATE_MAXIMIZED"), "the window to be restored");

  // A press on a control of the bar is the control's: the search field takes the focus and the
  // window stays where it is; its release reaches the page, as none would during a window move.
  await pastDoubleClick();
  const placed = await settledGeometry(main);
  const field = await screenPoint(".search__input");
  xdo("mousemove", field.x, field.y);
  const pressed = await pointerSeen();
  xdo("mousedown", 1);
  await glide(field, { x: field.x + 60, y: field.y + 60 }, 6);
  xdo("mouseup", 1);
  await seen({ downs: pressed.downs + 1, ups: pressed.ups + 1 });
  const after = geometry(main);
  assert.deepEqual([after.x, after.y], [placed.x, placed.y]);
  assert.ok(await session.exec(`return document.activeElement?.classList.contains("search__input");`));
});

test("the mini card moves its window without any shell operation of the page", async () => {
  assert.equal((await session.invoke("cmd_toggle_mini")).ok, true);
  const mini = await findWindow("^VevoZodid Mini$");
  const start = geometry(mini);
  // The titles column of the card: part of its drag region. Until the page has loaded a press
  // there moves nothing, so the gesture is repeated until the window follows.
  const moved = await waitUntil(async () => {
    const g = geometry(mini);
    const grip = { x: g.x + 110, y: g.y + 30 };
    xdo("mousemove", grip.x, grip.y);
    await sleep(100);
    xdo("mousedown", 1);
    await sleep(200);
    await glide(grip, { x: grip.x + 200, y: grip.y + 150 }, 8);
    xdo("mouseup", 1);
    await sleep(300);
    const now = geometry(mini);
    return now.x !== start.x && now;
  }, "the mini window to move", 20000);
  assert.ok(moved.x - start.x >= 190 && moved.y - start.y >= 140, `moved from ${JSON.stringify(start)} to ${JSON.stringify(moved)}`);
  assert.equal((await session.invoke("cmd_toggle_mini")).ok, true);
});
