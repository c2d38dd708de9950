// CPU share of the whole program (its own process and the web processes it starts) under Xvfb,
// for a view while playing and while paused, and for the window minimised while playing, side by
// side with the same page with its costly effects switched off (backdrop blurs, transitions,
// animations, the spectrum canvas). A fifteen-minute file with a cover plays into a PulseAudio
// null sink; each figure is the median of five runs, with the runs beside it. Playing with Now
// Playing open is also set beside `ffplay -nodisp` of the same file in the same sink, with the
// wake-ups of the audio output. VZ_BENCH_CPU=spectrum runs only the long watch of Now Playing
// scrolled to its spectrum, at both window sizes (VZ_BENCH_SPECTRUM_MINUTES, default 10 each),
// beside the page with its effects off (its spectrum still drawn), with only its canvas hidden,
// with its effects off and no spectrum, and a bare WebKitGTK window that never composites, whose
// page from a custom scheme holds only a canvas of the same size redrawn every 40 ms with 64 bars
// (bench/e2e/spectrum-reference.html).
// Run: bench/e2e/run.sh BUILD cpu, or VZ_BINARY=... bash tests/e2e/run-e2e.sh OUT bench/ui/cpu.bench.mjs
import { test, before, after } from "node:test";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import { setTimeout as sleep } from "node:timers/promises";
import { Session, rail, row, settleDemo } from "../../tests/e2e/webdriver.mjs";
import { NullSink } from "../../tests/e2e/pulse.mjs";
import { findWindow, startWindowManager, xdo } from "../../tests/e2e/desktop.mjs";
import { SMOKE, cpuTicks, median, report, sized } from "../e2e/measure.mjs";

const SECONDS = sized(Number(process.env.VZ_BENCH_SECONDS ?? 4), 0.5);
const RUNS = sized(Number(process.env.VZ_BENCH_RUNS ?? 5), 1);
// The smoke run's file is two minutes long, in a folder of its own.
const music = `${process.env.VZ_BENCH_CACHE ?? process.env.VZ_E2E_TMP}/cpu-music${SMOKE ? "-smoke" : ""}`;
const TRACK_SECONDS = SMOKE ? 120 : 900;
const track = `${music}/long-tone.mp3`;
let session, sink, wm;

async function share(pid, seconds = SECONDS) {
  const start = cpuTicks(pid);
  const t0 = Date.now();
  await sleep(seconds * 1000);
  return (cpuTicks(pid) - start) / ((Date.now() - t0) / 1000);
}

const EFFECTS_CSS = "*, *::before, *::after { backdrop-filter: none !important; -webkit-backdrop-filter: none !important; transition: none !important; animation: none !important; }";
const effectsOff = (css) => `const s = document.createElement("style"); s.id = "bench-effects-off";
  s.textContent = ${JSON.stringify(css)};
  document.head.append(s);`;
const EFFECTS_OFF = effectsOff(`${EFFECTS_CSS} canvas.spectrum { display: none !important; }`);
const EFFECTS_ON = `document.getElementById("bench-effects-off")?.remove();`;

// A fifteen-minute sweep with a cover, made once and kept in the bench cache.
function makeTrack() {
  if (existsSync(track)) return;
  mkdirSync(music, { recursive: true });
  const tmp = process.env.VZ_E2E_TMP;
  execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "gradients=s=240x240:c0=0x2b6cb0:c1=0xf6ad55:seed=7",
                          "-frames:v", "1", `${tmp}/cover.png`]);
  execFileSync("sox", ["-n", "-r", "44100", "-b", "16", "-c", "2", `${tmp}/long.wav`, "synth", String(TRACK_SECONDS), "sine", "200-2000", "vol", "0.4"]);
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

// A text of the page's translation table for its language (en.ts is the source, the others JSON).
function pageText(lang, key) {
  const dir = new URL("../../ui/src/i18n/locales/", import.meta.url);
  const file = existsSync(new URL(`${lang}.json`, dir)) ? new URL(`${lang}.json`, dir) : new URL("en.ts", dir);
  const text = readFileSync(file, "utf8");
  const found = text.match(new RegExp(`"${key.replace(/\./g, "\\.")}":\\s*"((?:[^"\\\\]|\\\\.)*)"`));
  if (!found) throw new Error(`no text ${key} in ${file.pathname}`);
  return JSON.parse(`"${found[1]}"`);
}

// The player bar's play/pause button, found by its role and its name in the page's language.
async function setPlaying(playing) {
  const lang = await session.exec(`return document.documentElement.lang || "en";`);
  const want = pageText(lang, playing ? "a11y.pause" : "a11y.play");
  const button = `[...document.querySelectorAll(".player-bar button, .player-bar [role=button]")]
    .find((b) => b.getAttribute("aria-label") === arguments[0] || b.getAttribute("aria-label") === arguments[1])`;
  const other = pageText(lang, playing ? "a11y.play" : "a11y.pause");
  await session.exec(`const b = ${button}; if (b && b.getAttribute("aria-label") !== arguments[0]) b.click();`, [want, other]);
  await session.waitFor(`return (${button})?.getAttribute("aria-label") === arguments[0];`, { args: [want, other] });
}

// A view by its rail item; "spectrum" is Now Playing scrolled down to its spectrum display, which
// sits below the artwork, out of sight at the window's first size.
async function showView(view) {
  const item = view === "spectrum" ? "nowplaying" : view;
  // The last case's effects-off sheet hides the canvas, which could then never come into sight.
  await session.exec(EFFECTS_ON);
  await session.exec(`document.querySelector('.rail__item[data-view="' + arguments[0] + '"]').click();`, [item]);
  await session.waitFor(`return document.querySelector(".rail__item--active")?.dataset.view === arguments[0];`, { args: [item] });
  // The view's change is animated, and the main area goes back to its top when the old view has
  // gone: the canvas counts as in sight once it is still there a moment after it was scrolled to.
  if (view === "spectrum")
    await session.waitFor(`const canvas = document.querySelector("canvas.spectrum");
      const box = canvas?.getBoundingClientRect();
      const main = document.querySelector(".layout__main")?.getBoundingClientRect();
      const inSight = !!box && !!main && box.top >= main.top && box.bottom <= main.bottom;
      const since = window.benchInSightSince;
      window.benchInSightSince = inSight ? since ?? performance.now() : undefined;
      if (!inSight) canvas?.scrollIntoView({ block: "center" });
      return inSight && performance.now() - (since ?? Infinity) > 500;`);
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

// VZ_BENCH_CPU=paused runs only the paused case below, VZ_BENCH_CPU=ffplay only the comparison
// with ffplay, VZ_BENCH_CPU=spectrum only the long watch.
// A smoke run runs every case, the long watch included, each for one short round.
const only = SMOKE ? undefined : process.env.VZ_BENCH_CPU;

test("CPU share per view, playing, paused and minimised, against the page with its effects off", { skip: !!only }, async () => {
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
test("CPU share while paused, all processes, against 0.5 % of a core", { skip: !!only && only !== "paused" }, async () => {
  const seconds = sized(Number(process.env.VZ_BENCH_PAUSED_SECONDS ?? 10), 0.5);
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

// Context switches of a process's threads (those whose name matches `name`, or all), each a wake-up.
function wakeUps(pid, name) {
  let count = 0;
  for (const task of readdirSync(`/proc/${pid}/task`)) {
    try {
      const status = readFileSync(`/proc/${pid}/task/${task}/status`, "utf8");
      if (name && !name.test(/^Name:\s+(.*)$/m.exec(status)[1])) continue;
      for (const m of status.matchAll(/^(?:non)?voluntary_ctxt_switches:\s+(\d+)$/gm)) count += Number(m[1]);
    } catch {
      // the thread ended
    }
  }
  return count;
}

// CPU share (all processes) and wake-ups a second (of `threads`) over one window.
async function shareAndWakeUps(pid, threads) {
  const w0 = wakeUps(pid, threads);
  const t0 = Date.now();
  const cpu = await share(pid);
  return { cpu, wakeUps: (wakeUps(pid, threads) - w0) / ((Date.now() - t0) / 1000) };
}

// Playing with Now Playing open beside `ffplay -nodisp` of the same file, window for window: the
// program pauses while ffplay plays. The program's wake-ups are those of its audio output (the
// sound server client's thread), ffplay's those of all its threads.
test("CPU share playing with Now Playing open, beside ffplay", { skip: !!only && only !== "ffplay" }, async () => {
  await playLongTone();
  await showView("nowplaying");
  const pid = session.programPid();
  const program = [], ffplay = [];
  for (let i = 0; i < RUNS; i++) {
    await setPlaying(true);
    await share(pid);
    program.push(await shareAndWakeUps(pid, /^vevozodid-pulse$/));
    await setPlaying(false);
    const child = spawn("ffplay", ["-nodisp", "-autoexit", "-loglevel", "quiet", track], { stdio: "ignore" });
    await sleep(SECONDS * 1000);  // its start, not counted
    ffplay.push(await shareAndWakeUps(child.pid));
    child.kill();
    await new Promise((resolve) => (child.exitCode !== null || child.signalCode ? resolve() : child.once("exit", resolve)));
  }
  const round = (values) => values.map((v) => Math.round(v * 10) / 10);
  const pick = (runs, key) => runs.map((r) => r[key]);
  report("cpu-vs-ffplay", [
    { figure: "CPU, Now Playing playing, all processes", unit: "% of a core", value: median(pick(program, "cpu")),
      runs: round(pick(program, "cpu")), reference: "ffplay -nodisp, the same file", referenceValue: median(pick(ffplay, "cpu")),
      referenceRuns: round(pick(ffplay, "cpu")) },
    { figure: "audio output wake-ups a second", unit: "/s", value: median(pick(program, "wakeUps")),
      runs: round(pick(program, "wakeUps")), reference: "ffplay -nodisp, all its threads", referenceValue: median(pick(ffplay, "wakeUps")),
      referenceRuns: round(pick(ffplay, "wakeUps")) },
  ]);
});

// The canvas hidden but laid out: the page polls and draws as with the effects on, and WebKit
// repaints nothing, so the difference is the cost of the repaints themselves.
const CANVAS_HIDDEN = `const s = document.createElement("style"); s.id = "bench-canvas-hidden";
  s.textContent = "canvas.spectrum { visibility: hidden !important; }";
  document.head.append(s);`;
const CANVAS_SHOWN = `document.getElementById("bench-canvas-hidden")?.remove();`;

// Counts the spectrum's redraws (one clear each); answers the count since the last call, and
// whether the canvas lies wholly inside the main area's visible part.
const REDRAWS = `const p = CanvasRenderingContext2D.prototype;
  if (!p.benchClearRect) {
    p.benchClearRect = p.clearRect;
    window.benchRedraws = 0;
    p.clearRect = function (...a) { if (this.canvas.classList.contains("spectrum")) window.benchRedraws++; return p.benchClearRect.apply(this, a); };
  }
  const count = window.benchRedraws;
  window.benchRedraws = 0;
  const canvas = document.querySelector("canvas.spectrum");
  const box = canvas?.getBoundingClientRect();
  const main = document.querySelector(".layout__main")?.getBoundingClientRect();
  return { count, inSight: !!box && !!main && box.height > 0 && box.top >= main.top && box.bottom <= main.bottom };`;

// A bare WebKitGTK window (the minimal window, painting without compositing as the program does
// here) whose page, served through a custom scheme as the program's are, is one canvas of the
// spectrum's size redrawn every 40 ms: what the web view's repaints cost on this machine, whatever
// the page.
const referencePage = new URL("../e2e/spectrum-reference.html", import.meta.url).pathname;
async function startReference(canvasWidth, canvasHeight, width, height) {
  const reference = await Session.start({
    binary: process.env.VZ_MINIMAL_WINDOW, args: [`vzbench://${referencePage}#${canvasWidth}x${canvasHeight}`],
    // Without a GPU the program starts GL's software rasteriser without threads; so does this window.
    welcome: true, env: { VZ_MINIMAL_NO_COMPOSITING: "1", LP_NUM_THREADS: "0" },
  });
  try {
    await reference.waitFor(`return document.readyState === "complete" && window.redraws > 0;`);
    const window = await findWindow("^vz_bench_minimal_window$");
    xdo("windowsize", "--sync", window, width, height);
    return { session: reference, window };
  } catch (error) {
    await reference.quit();
    throw error;
  }
}

// The page's effects off with its spectrum still drawn: the same view, so that what the blurs,
// transitions and animations add to the spectrum's cost shows apart from the spectrum's own.
const EFFECTS_OFF_SPECTRUM_DRAWN = effectsOff(EFFECTS_CSS);

// Now Playing scrolled to its spectrum while playing, watched for minutes at the window's first
// size and at 1920×1080: 10 s windows taking turns between the page as it is, the page with its
// effects off (the spectrum still drawn), the page with only the canvas hidden, the page with its
// effects off and no spectrum, and the minimal window's canvas of the same size (brought to the
// front for its windows), so that the references span the same minutes. Each window notes the load
// average and the redraws a second; a window in which the program's canvas did not stay in sight
// is measured again, not counted. Median and maximum of each side.
test("CPU share with the spectrum in sight over minutes, at two window sizes", { skip: !SMOKE && only !== "spectrum" }, async (t) => {
  const windowSeconds = sized(10, 1);
  // The smoke run: one window a side.
  const minutes = sized(Number(process.env.VZ_BENCH_SPECTRUM_MINUTES ?? 10), (5 * windowSeconds) / 60);
  const sides = [
    { name: "on", set: EFFECTS_ON + CANVAS_SHOWN },
    { name: "off", set: EFFECTS_OFF_SPECTRUM_DRAWN },
    { name: "hidden", set: EFFECTS_ON + CANVAS_HIDDEN },
    { name: "none", set: EFFECTS_OFF },
    { name: "minimal" },
  ];
  await playLongTone();
  const window = await findWindow("^VevoZodid$");
  const figures = [];
  for (const [width, height] of [[1024, 640], [1920, 1080]]) {
    xdo("windowsize", "--sync", window, width, height);
    await session.waitFor(`return window.innerWidth === arguments[0] && window.innerHeight === arguments[1];`, { args: [width, height] });
    await showView("spectrum");
    await setPlaying(true);
    // Each size starts the fifteen-minute file from its start, so that ten minutes of windows at
    // the second size are not measured after its end.
    const sought = await session.invoke("cmd_seek_seconds", { seconds: 0 });
    if (!sought.ok) throw new Error(`cmd_seek_seconds: ${JSON.stringify(sought.error)}`);
    const canvas = await session.exec(`const c = document.querySelector("canvas.spectrum"); return [c.clientWidth, c.clientHeight];`);
    const reference = await startReference(canvas[0], canvas[1], width, height);
    let quit = false;
    const quitReference = () => (quit ? undefined : ((quit = true), reference.session.quit()));
    t.after(quitReference);
    const referencePid = reference.session.programPid();
    xdo("windowactivate", "--sync", window);
    const pid = session.programPid();
    const shares = { on: [], off: [], hidden: [], none: [], minimal: [] };
    const redraws = { on: [], off: [], minimal: [] };
    const loads = [];
    await share(pid, windowSeconds);
    const windows = Math.round((minutes * 60) / windowSeconds);
    for (let i = 0, tries = 0; i < windows && tries < windows * 2; tries++) {
      const side = sides[i % sides.length];
      if (side.name === "minimal") {
        xdo("windowactivate", "--sync", reference.window);
        await reference.session.exec(`window.redraws = 0;`);
        shares.minimal.push(await share(referencePid, windowSeconds));
        redraws.minimal.push((await reference.session.exec(`return window.redraws;`)) / windowSeconds);
        xdo("windowactivate", "--sync", window);
        await session.waitFor(`return document.visibilityState === "visible";`);
        loads.push(loadavg()[0]);
        i++;
        continue;
      }
      await session.exec(EFFECTS_ON + CANVAS_SHOWN);
      await showView("spectrum");
      await session.exec(side.set);
      await session.exec(REDRAWS);
      const cpu = await share(pid, windowSeconds);
      const seen = await session.exec(EFFECTS_ON + CANVAS_SHOWN + REDRAWS);
      if (side.name !== "none" && !seen.inSight) {
        console.log(`spectrum ${width}×${height}: window ${i} (${side.name}) lost sight of the canvas, measured again`);
        continue;
      }
      shares[side.name].push(cpu);
      if (redraws[side.name]) redraws[side.name].push(seen.count / windowSeconds);
      loads.push(loadavg()[0]);
      i++;
    }
    await quitReference();
    await session.exec(EFFECTS_ON + CANVAS_SHOWN);
    writeFileSync(`${process.env.VZ_E2E_OUT}/cpu-spectrum-${width}x${height}.png`, await session.screenshot());
    const round = (values) => values.map((v) => Math.round(v * 10) / 10);
    const size = `${width}×${height}`;
    console.log(`spectrum ${size}: canvas ${canvas[0]}×${canvas[1]} CSS px, load average ${Math.min(...loads).toFixed(1)}–` +
                `${Math.max(...loads).toFixed(1)} over the windows, redraws a second ${round(redraws.on).join(", ")} ` +
                `(effects off ${round(redraws.off).join(", ")}; minimal window ${round(redraws.minimal).join(", ")})`);
    for (const [reference, values] of [
      ["the same with the page's effects off, its spectrum still drawn", shares.off],
      ["the same with only the canvas hidden", shares.hidden],
      ["the same with the page's effects off and no spectrum", shares.none],
      ["the minimal window redrawing a canvas of that size every 40 ms", shares.minimal],
    ])
      figures.push(
        { figure: `CPU, spectrum in sight ${size}, median of 10 s windows`, unit: "% of a core", value: median(shares.on),
          runs: round(shares.on), reference, referenceValue: Math.max(median(values), 0.1), referenceRuns: round(values) },
        { figure: `CPU, spectrum in sight ${size}, maximum of 10 s windows`, unit: "% of a core", value: Math.max(...shares.on),
          reference, referenceValue: Math.max(...values, 0.1) },
      );
  }
  report("cpu-spectrum", figures);
});
