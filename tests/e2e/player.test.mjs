// The player screens on the real back end, used as a user would: Local Files picks a folder (the
// test build's scripted dialog answers it), the scan lists tagged files, a clicked row plays into a
// private PulseAudio null sink, the player bar's clock runs, Now Playing's spectrum moves, and at
// the end of the track the next row of the list follows.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { cls, inBar, rail, row, startConfigured } from "./webdriver.mjs";
import { NullSink } from "./pulse.mjs";

const tmp = process.env.VZ_E2E_TMP;
const out = process.env.VZ_E2E_OUT;
const pulseDir = `${tmp}/pulse-player`;
const music = `${tmp}/music`;
let sink;
let session;

// The folder the dialog answers: three tagged files (one in a subfolder, one with a cover) and a
// file that is not audio. The scan sorts by artist, album and title. The first file sweeps a tone
// on the left and has pink noise on the right, so that its spectrum keeps moving.
const FILES = [
  { name: "01 harbour.flac", seconds: 10, synth: ["sine", "300:3000", "pinknoise"], cover: true,
    tags: { title: "Harbour Lights", artist: "Ada Brisk", album: "Field Notes" } },
  { name: "02 meadow.mp3", seconds: 5, synth: ["sine", "660"],
    tags: { title: "Low Meadow", artist: "Ada Brisk", album: "Field Notes" } },
  { name: "b-sides/kites.ogg", seconds: 5, synth: ["sine", "520"],
    tags: { title: "Paper Kites", artist: "Corvin Vale", album: "Loose Ends" } },
];

function makeFixtures() {
  mkdirSync(`${music}/b-sides`, { recursive: true });
  writeFileSync(`${music}/notes.txt`, "not a song\n");
  const cover = `${tmp}/cover.png`;
  execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "gradients=s=240x240:c0=0x2b6cb0:c1=0xf6ad55:seed=7",
                          "-frames:v", "1", cover]);
  for (const file of FILES) {
    const wav = `${tmp}/${file.tags.title}.wav`;
    execFileSync("sox", ["-n", "-r", "44100", "-b", "16", "-c", "2", wav, "synth", String(file.seconds), ...file.synth, "vol", "0.5"]);
    const meta = Object.entries(file.tags).flatMap(([key, value]) => ["-metadata", `${key}=${value}`]);
    const inputs = file.cover ? ["-i", wav, "-i", cover, "-map", "0:a", "-map", "1:v", "-disposition:v", "attached_pic"] : ["-i", wav];
    execFileSync("ffmpeg", ["-v", "error", "-y", ...inputs, ...meta, `${music}/${file.name}`]);
  }
}

before(async () => {
  makeFixtures();
  sink = await NullSink.start(pulseDir);
  session = await startConfigured("player", { dialogs: [music] });
});

after(async () => {
  await session?.quit();
  sink?.stop();
});

const find = (xpath, timeoutMs) => session.find(xpath, timeoutMs);
const click = (xpath) => session.click(xpath);

// A click on the view's title takes the pointer off the rail, which folds back before a screenshot.
async function pointerOffRail(title) {
  await click(title);
  await session.waitFor(`return document.querySelector(".rail").getBoundingClientRect().width <= 60;`);
}

const text = (xpath) => session.text(xpath);
const waitForText = (...args) => session.waitForText(...args);
const clockSeconds = (clock) => {
  const [m, s] = clock.split(":").map(Number);
  return m * 60 + s;
};


const total = `(//footer//span[${cls("seek__time")}])[2]`;

// The spectrum canvas as drawn: the filled height (CSS px) at the centre of each of the 32 bars.
const BAR_HEIGHTS = `
  const canvas = document.querySelector("canvas.spectrum");
  if (!canvas || canvas.width === 0 || canvas.clientWidth === 0) return null;
  const ratio = canvas.width / canvas.clientWidth;
  const { data, width, height } = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
  const n = 32;
  const bar = Math.max(1, (canvas.clientWidth - 2 * (n - 1)) / n);
  const heights = [];
  for (let i = 0; i < n; i++) {
    const x = Math.min(width - 1, Math.floor((i * (bar + 2) + bar / 2) * ratio));
    let top = height;
    for (let y = 0; y < height; y++) if (data[(y * width + x) * 4 + 3] > 0) { top = y; break; }
    heights.push(Math.round((height - top) / ratio));
  }
  return { heights, cssHeight: canvas.clientHeight };`;

let playStartFrame;

test("Local Files: the folder dialog's answer is scanned and listed with the files' tags", async () => {
  await click(rail("Local Files"));
  await find(`//p[normalize-space()="Choose a folder to list the music inside it."]`);
  await click(`//button[normalize-space()="Choose folder"]`);
  await find(row("Paper Kites"));
  assert.equal(await text(`//h1[${cls("lf__folder")}]`), music);
  const rows = await session.exec(
    `return [...document.querySelectorAll(".file-row")].map((r) =>
       [...r.querySelectorAll("span")].map((s) => s.innerText));`,
  );
  assert.deepEqual(rows, [
    ["Harbour Lights", "Ada Brisk", "0:10"],
    ["Low Meadow", "Ada Brisk", "0:05"],
    ["Paper Kites", "Corvin Vale", "0:05"],
  ]);
  assert.equal(await text(`//span[${cls("filter__count")}]`), "3");
});

test("a clicked row plays: the player bar shows it, its clock runs and the sound is heard", async () => {
  playStartFrame = sink.frames();
  await click(row("Harbour Lights"));
  await waitForText(inBar("player-bar__title"), (t) => t === "Harbour Lights", "the title");
  assert.equal(await text(inBar("player-bar__artist")), "Ada Brisk");
  assert.equal(await text(total), "0:10");
  assert.equal(await session.exec(`return document.querySelector(".play-button").getAttribute("aria-label");`), "Pause");
  await find(`//button[${cls("file-row--current")}][.//span[normalize-space()="Harbour Lights"]]`);

  const elapsed = inBar("seek__time--elapsed");
  const first = await waitForText(elapsed, (t) => clockSeconds(t) >= 1, "the clock starts");
  const later = await waitForText(elapsed, (t) => clockSeconds(t) >= clockSeconds(first) + 2, "the clock runs");
  console.log(`clock ${first} -> ${later}`);

  await pointerOffRail(`//h1[${cls("lf__folder")}]`);
  writeFileSync(`${out}/player-local-files.png`, await session.screenshot());

  const rms = sink.windows(playStartFrame);
  const loud = rms.filter((v) => v > 0.1);
  // The sweep at 0.5 through the output's volume 0.8: RMS about 0.28 while it plays.
  assert.ok(loud.length >= (clockSeconds(later) - 1) * 10, `loud windows ${loud.length} of ${rms.length}`);
  const median = loud.sort((a, b) => a - b)[Math.floor(loud.length / 2)];
  assert.ok(Math.abs(median - 0.5 * 0.8 / Math.SQRT2) < 0.05, `level ${median}`);
  console.log(`capture: ${loud.length} loud windows of ${rms.length}, median RMS ${median.toFixed(3)}`);
});

test("Now Playing: the spectrum display moves while the track plays", async () => {
  await click(rail("Now Playing"));
  const title = `//h1[${cls("np__title")}][normalize-space()="Harbour Lights"]`;
  await find(title);
  // As a user would scroll down to it: the display sits under the artwork, and a canvas out of
  // sight is not drawn.
  await session.exec(`document.querySelector("canvas.spectrum").scrollIntoView({ block: "center" });`);
  const first = await session.waitFor(
    `const drawn = (() => { ${BAR_HEIGHTS} })();
     return drawn && Math.max(...drawn.heights) > drawn.cssHeight * 0.25 ? drawn : null;`,
  );
  assert.equal(first.cssHeight, 160);
  const moved = await session.waitFor(
    `const drawn = (() => { ${BAR_HEIGHTS} })();
     return drawn && drawn.heights.some((h, i) => Math.abs(h - arguments[0][i]) > 4) ? drawn : null;`,
    { args: [first.heights] },
  );
  console.log(`bars ${first.heights.join(",")}\nthen ${moved.heights.join(",")}`);
  await pointerOffRail(title);
  await session.exec(`document.querySelector("canvas.spectrum").scrollIntoView({ block: "center" });`);
  writeFileSync(`${out}/player-now-playing.png`, await session.screenshot());
});

// Out of sight the display asks for no levels; back in sight it asks again at once. The player's
// 250 ms position poll runs meanwhile and gives the watch its length.
const CANVAS_IN_SIGHT = `const box = document.querySelector("canvas.spectrum").getBoundingClientRect();
  const main = document.querySelector(".layout__main").getBoundingClientRect();
  return box.bottom > main.top && box.top < main.bottom;`;
test("Now Playing: the spectrum display asks for levels only while it is in sight", async () => {
  await session.exec(`document.querySelector(".layout__main").scrollTo(0, 0);`);
  await session.waitFor(`return !(() => { ${CANVAS_IN_SIGHT} })();`);
  await session.recordCommands();
  const names = async () => (await session.commands()).map((c) => c.name);
  await session.waitFor(`return window.__commands.filter((c) => c.name === "cmd_get_state").length >= 4;`);
  assert.deepEqual((await names()).filter((n) => n === "cmd_get_spectrum"), [], "asked while out of sight");
  await session.exec(`document.querySelector("canvas.spectrum").scrollIntoView({ block: "center" });`);
  await session.waitFor(`return window.__commands.some((c) => c.name === "cmd_get_spectrum");`);
});

test("at the end of the track the next row of the list plays; the bar's pause button pauses it and the spectrum's bars fall to 2 px", async () => {
  await waitForText(inBar("player-bar__title"), (t) => t === "Low Meadow", "the next track", 20000);
  assert.equal(await text(total), "0:05");
  // The back end plays the new file: its own duration, and a position that starts again.
  const state = (await session.invoke("cmd_get_state")).value;
  assert.equal(state.is_playing, true);
  assert.ok(Math.abs(state.duration_seconds - 5) < 0.2, `duration ${state.duration_seconds}`);
  assert.ok(state.position_seconds < 3, `position ${state.position_seconds}`);

  // Now Playing is still shown: its bars stand while the tone plays.
  const standing = await session.waitFor(
    `const drawn = (() => { ${BAR_HEIGHTS} })();
     return drawn && Math.max(...drawn.heights) > drawn.cssHeight * 0.25 ? drawn : null;`,
  );
  await click(`//footer//button[@aria-label="Pause"]`);
  await find(`//footer//button[@aria-label="Play"]`);
  const fallen = await session.waitFor(
    `const drawn = (() => { ${BAR_HEIGHTS} })();
     return drawn && drawn.heights.every((h) => h === 2) ? drawn : null;`,
  );
  console.log(`bars while playing ${standing.heights.join(",")}\npaused ${fallen.heights.join(",")}`);
  writeFileSync(`${out}/player-now-playing-paused.png`, await session.screenshot());
  let paused;
  for (const deadline = Date.now() + 5000; !paused && Date.now() < deadline; await sleep(50)) {
    const now = (await session.invoke("cmd_get_state")).value;
    if (!now.is_playing) paused = now;
  }
  assert.ok(paused, "the back end pauses");
  await sink.played(0.6);
  assert.equal((await session.invoke("cmd_get_state")).value.position_seconds, paused.position_seconds);
});

// A canvas keeps its pixels until the script engine collects it; the display's canvas gives them
// back as its view closes, and the view opened again draws on a canvas of its own.
test("a closed view's spectrum gives back its pixels at once; opened again, it draws its bars", async () => {
  const kept = await session.exec(`window.__closedSpectrum = document.querySelector("canvas.spectrum");
    return [window.__closedSpectrum.width, window.__closedSpectrum.height];`);
  assert.ok(kept[0] > 0 && kept[1] > 0, `the open view's canvas is ${kept.join("x")}`);
  await click(rail("Equaliser"));
  await session.waitFor(`const c = window.__closedSpectrum; return !c.isConnected && c.width === 0 && c.height === 0;`);
  await click(rail("Now Playing"));
  // The equaliser's display goes once its view has faded out.
  await session.waitFor(`const all = document.querySelectorAll("canvas.spectrum");
    return all.length === 1 && !!all[0].closest(".now-playing") && all[0] !== window.__closedSpectrum;`);
  await session.exec(`document.querySelector("canvas.spectrum").scrollIntoView({ block: "center" });`);
  const drawn = await session.waitFor(
    `const drawn = (() => { ${BAR_HEIGHTS} })();
     return drawn && drawn.heights.every((h) => h === 2) ? drawn : null;`,
  );
  assert.equal(drawn.cssHeight, 160);
});
