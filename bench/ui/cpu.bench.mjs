// CPU share of the whole program (its own process and the web processes it starts) under Xvfb,
// for a view while playing and while paused, and for the window minimised while playing, side by
// side with the same page with its costly effects switched off (backdrop blurs, transitions,
// animations, the spectrum canvas). A fifteen-minute file with a cover plays into a PulseAudio
// null sink; each figure is the median of five runs, with the runs beside it.
// Run: bench/e2e/run.sh BUILD cpu, or VZ_BINARY=... bash tests/e2e/run-e2e.sh OUT bench/ui/cpu.bench.mjs
import { test, before, after } from "node:test";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { Session, rail, row, settleDemo } from "../../tests/e2e/webdriver.mjs";
import { NullSink } from "../../tests/e2e/pulse.mjs";
import { findWindow, startWindowManager, xdo } from "../../tests/e2e/desktop.mjs";
import { cpuTicks, median, report } from "../e2e/measure.mjs";

const SECONDS = Number(process.env.VZ_BENCH_SECONDS ?? 4);
const RUNS = Number(process.env.VZ_BENCH_RUNS ?? 5);
const music = `${process.env.VZ_BENCH_CACHE ?? process.env.VZ_E2E_TMP}/cpu-music`;
const track = `${music}/long-tone.mp3`;
let session, sink, wm;

async function share(pid, seconds = SECONDS) {
  const start = cpuTicks(pid);
  const t0 = Date.now();
  await sleep(seconds * 1000);
  return (cpuTicks(pid) - start) / ((Date.now() - t0) / 1000);
}

const EFFECTS_OFF = `const s = document.createElement("style"); s.id = "bench-effects-off";
  s.textContent = "*, *::before, *::after { backdrop-filter: none !important; -webkit-backdrop-filter: none !important; transition: none !important; animation: none !important; } canvas.spectrum { display: none !important; }";
  document.head.append(s);`;
const EFFECTS_ON = `document.getElementById("bench-effects-off")?.remove();`;

// A fifteen-minute sweep with a cover, made once and kept in the bench cache.
function makeTrack() {
  if (existsSync(track)) return;
  mkdirSync(music, { recursive: true });
  const tmp = process.env.VZ_E2E_TMP;
  execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "gradients=s=240x240:c0=0x2b6cb0:c1=0xf6ad55:seed=7",
                          "-frames:v", "1", `${tmp}/cover.png`]);
  execFileSync("sox", ["-n", "-r", "44100", "-b", "16", "-c", "2", `${tmp}/long.wav`, "synth", "900", "sine", "200-2000", "vol", "0.4"]);
  execFileSync("ffmpeg", ["-v", "error", "-y", "-i", `${tmp}/long.wav`, "-i", `${tmp}/cover.png`, "-map", "0:a", "-map", "1:v",
                          "-disposition:v", "attached_pic", "-metadata", "title=Long Tone", "-metadata", "artist=Bench",
                          "-b:a", "128k", `${track}.part.mp3`]);
  execFileSync("mv", [`${track}.part.mp3`, track]);
}

before(async () => {
  makeTrack();
  wm = await startWindowManager();
  sink = await NullSink.start(`${process.env.VZ_E2E_TMP}/pulse`);
});

after(async () => {
  await session?.quit();
  sink?.stop();
  wm?.kill();
});

async function setPlaying(playing) {
  const want = playing ? "pause" : "play";
  await session.exec(
    `const b = document.querySelector(".player-bar .play-button"); if (b.getAttribute("aria-label") !== arguments[0]) b.click();`,
    [want],
  );
  await session.waitFor(`return document.querySelector(".player-bar .play-button").getAttribute("aria-label") === arguments[0];`, {
    args: [want],
  });
}

// A view by its rail item; "spectrum" is Now Playing scrolled down to its spectrum display, which
// sits below the artwork, out of sight at the window's first size.
async function showView(view) {
  const item = view === "spectrum" ? "nowplaying" : view;
  await session.exec(`document.querySelector('.rail__item[data-view="' + arguments[0] + '"]').click();`, [item]);
  await session.waitFor(`return document.querySelector(".rail__item--active")?.dataset.view === arguments[0];`, { args: [item] });
  if (view === "spectrum")
    await session.waitFor(`const canvas = document.querySelector("canvas.spectrum");
      canvas?.scrollIntoView({ block: "center" });
      const box = canvas?.getBoundingClientRect();
      return !!box && box.top >= 0 && box.bottom <= window.innerHeight;`);
}

// After a warm-up of the same length, not counted: a view or state just switched still settles.
async function measure() {
  await share(session.programPid());
  const shares = [];
  for (let i = 0; i < RUNS; i++) shares.push(await share(session.programPid()));
  return shares;
}

// The program started once for the cases that run, playing the long file.
async function playLongTone() {
  if (session) return;
  const config = `${process.env.VZ_E2E_TMP}/cpu-config.json`;
  writeFileSync(config, JSON.stringify({ dialogs: [music] }));
  session = await Session.start({ binary: process.env.VZ_BINARY, args: ["--test-config", config] });
  await settleDemo(session);
  await session.click(rail("Local Files"));
  await session.click(`//button[normalize-space()="Choose folder"]`);
  await session.click(row("Long Tone"));
  await session.waitFor(`return document.querySelector(".player-bar__title")?.textContent === "Long Tone";`);
}

// VZ_BENCH_CPU=paused runs only the paused case below.
const only = process.env.VZ_BENCH_CPU;

test("CPU share per view, playing, paused and minimised, against the page with its effects off", { skip: only === "paused" }, async () => {
  await playLongTone();
  const rows = [];
  for (const view of ["nowplaying", "spectrum", "about"]) {
    await showView(view);
    for (const effects of ["on", "off"]) {
      await session.exec(effects === "off" ? EFFECTS_OFF : EFFECTS_ON);
      for (const state of ["playing", "paused"]) {
        await setPlaying(state === "playing");
        rows.push({ view, effects, state, shares: await measure() });
      }
    }
  }
  // Minimised while playing, from Now Playing: the window manager iconifies it, the page is hidden.
  await showView("nowplaying");
  await setPlaying(true);
  const window = await findWindow("^VevoZodid$");
  for (const effects of ["on", "off"]) {
    await session.exec(effects === "off" ? EFFECTS_OFF : EFFECTS_ON);
    xdo("windowminimize", "--sync", window);
    await session.waitFor(`return document.visibilityState === "hidden";`);
    rows.push({ view: "minimised", effects, state: "playing", shares: await measure() });
    xdo("windowactivate", "--sync", window);
    await session.waitFor(`return document.visibilityState === "visible";`);
  }
  await session.exec(EFFECTS_ON);
  const shot = `${process.env.VZ_E2E_OUT}/cpu-now-playing.png`;
  await showView("spectrum");
  writeFileSync(shot, await session.screenshot());

  const off = new Map(rows.filter((r) => r.effects === "off").map((r) => [`${r.view}/${r.state}`, r.shares]));
  const round = (shares) => shares.map((s) => Math.round(s * 10) / 10);
  report(
    "cpu",
    rows
      .filter((r) => r.effects === "on")
      .map((r) => {
        const reference = off.get(`${r.view}/${r.state}`);
        return {
          figure: `CPU, ${r.view} ${r.state}, all processes`, unit: "% of a core", value: median(r.shares),
          runs: round(r.shares), reference: "the same with the page's effects off",
          referenceValue: Math.max(median(reference), 0.1), referenceRuns: round(reference),
        };
      }),
  );
});

// The tallest bar of the spectrum canvas in CSS pixels; null without a drawn canvas.
const TALLEST_BAR = `const canvas = document.querySelector("canvas.spectrum");
  if (!canvas || canvas.width === 0) return null;
  const { data, width, height } = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++) if (data[(y * width + x) * 4 + 3] > 0) return (height - y) / (canvas.width / canvas.clientWidth);
  return 0;`;

// Paused against the goal of 0.5 % of a core: Now Playing with its spectrum display in sight and
// About, each measured once the spectrum's bars have fallen to rest and the back end's levels have
// decayed (an unmeasured period first), in runs of VZ_BENCH_PAUSED_SECONDS (default 10).
test("CPU share while paused, all processes, against 0.5 % of a core", async () => {
  const seconds = Number(process.env.VZ_BENCH_PAUSED_SECONDS ?? 10);
  await playLongTone();
  const figures = [];
  for (const view of ["spectrum", "about"]) {
    await showView(view);
    await setPlaying(true);
    if (view === "spectrum") await session.waitFor(`return ((() => { ${TALLEST_BAR} })() ?? 0) > 2;`);
    await setPlaying(false);
    if (view === "spectrum") {
      const rest = await session.waitFor(`return (() => { ${TALLEST_BAR} })() === 2;`).then(() => true, () => false);
      console.log(`paused: the spectrum's bars ${rest ? "rest at 2 px" : "did not come to rest within 15 s"}`);
    }
    const pid = session.programPid();
    await share(pid, seconds);
    const shares = [];
    for (let i = 0; i < RUNS; i++) shares.push(await share(pid, seconds));
    figures.push({
      figure: `CPU, ${view} paused, all processes`, unit: "% of a core", value: median(shares),
      runs: shares.map((v) => Math.round(v * 100) / 100), reference: "goal", referenceValue: 0.5,
    });
  }
  report("cpu-paused", figures);
});
