// Frame times of opening and closing the full-screen player at 1920×1080 under software painting
// (Xvfb has no GPU), counted in the page by requestAnimationFrame, in both themes, with a cover
// whose colours make the palette background. Beside the page as it is: the same page without the
// backdrop blurs, without the palette background, and without the opening's motion, so that each
// piece's cost shows. Each figure is the median of the runs (VZ_BENCH_RUNS, default 5) of the
// longest frame and of the frames over 100 ms.
// Run: bench/e2e/run.sh BUILD fullscreen-frames, or VZ_BINARY=... bash tests/e2e/run-e2e.sh OUT bench/ui/fullscreen-frames.bench.mjs
import { test, before, after } from "node:test";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { Session, rail, row, settleDemo } from "../../tests/e2e/webdriver.mjs";
import { median } from "../e2e/measure.mjs";

const RUNS = Number(process.env.VZ_BENCH_RUNS ?? (process.env.VZ_BENCH_SMOKE === "1" ? 1 : 5));
const tmp = process.env.VZ_E2E_TMP;
const out = process.env.VZ_E2E_OUT;
const music = `${tmp}/frames-music`;
const SPAN = 1200;  // ms counted from the toggle: the opening's motion lasts 0.45 s, its columns' 0.8 s
let session;

const VARIANTS = {
  page: "",
  "no backdrop blur": ".fullscreen *, .fullscreen { backdrop-filter: none !important; -webkit-backdrop-filter: none !important; }",
  "no palette background": ".fullscreen .palette-bg, .fullscreen [class*=palette] { display: none !important; }",
  "no blur, no palette": ".fullscreen *, .fullscreen { backdrop-filter: none !important; -webkit-backdrop-filter: none !important; } .fullscreen .palette-bg, .fullscreen [class*=palette] { display: none !important; }",
};

// Frames from now until `span` ms have passed, as the intervals between them.
const FRAMES = `const span = arguments[0], done = arguments[1]; const times = [];
  const start = performance.now();
  const tick = (t) => { times.push(t); if (t - start < span) requestAnimationFrame(tick); else done(times.slice(1).map((x, i) => x - times[i])); };
  requestAnimationFrame(tick);
  window.__benchToggle?.();`;

async function toggleTimed(open) {
  // The toggle runs inside the frame loop's first frame, so the first interval holds its cost.
  await session.exec(open
    ? `window.__benchToggle = () => { window.__benchToggle = null;
        document.dispatchEvent(new KeyboardEvent("keydown", { key: "f", code: "KeyF", ctrlKey: true, bubbles: true })); }; return true;`
    : `window.__benchToggle = () => { window.__benchToggle = null; document.querySelector(".fs-close").click(); }; return true;`);
  let intervals = await session.execAsync(FRAMES, [SPAN]);
  // No second frame within the span: one frame at least that long.
  if (intervals.length === 0) intervals = [SPAN];
  await session.waitFor(open ? `return !!document.querySelector(".fullscreen .fs-text") && document.getAnimations().every((a) => a.playState !== "running" || a.effect?.getTiming().iterations === Infinity);`
    : `return !document.querySelector(".fullscreen");`);
  return intervals;
}

before(async () => {
  mkdirSync(music, { recursive: true });
  execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "gradients=s=240x240:c0=0xd94f8a:c1=0x2b6cb0:seed=5", "-frames:v", "1", `${tmp}/frames-cover.png`]);
  execFileSync("sox", ["-n", "-r", "44100", "-b", "16", "-c", "2", `${tmp}/frames.wav`, "synth", "60", "sine", "440", "vol", "0.3"]);
  execFileSync("ffmpeg", ["-v", "error", "-y", "-i", `${tmp}/frames.wav`, "-i", `${tmp}/frames-cover.png`, "-map", "0:a", "-map", "1:v",
    "-disposition:v", "attached_pic", "-metadata", "title=Frames", "-metadata", "artist=Bench", "-b:a", "128k", `${music}/frames.mp3`]);
  const config = `${tmp}/frames-config.json`;
  writeFileSync(config, JSON.stringify({ dialogs: [music] }));
  session = await Session.start({ binary: process.env.VZ_BINARY, args: ["--test-config", config] });
  await settleDemo(session);
  await session.cmd("POST", "/window/rect", { width: 1920, height: 1080 });
  await session.click(rail("Local Files"));
  await session.click(`//button[normalize-space()="Choose folder"]`);
  await session.click(row("Frames"));
  await session.waitFor(`return document.querySelector(".player-bar__title")?.textContent === "Frames";`);
  await session.exec(`const b = document.querySelector(".player-bar .play-button"); if (b.getAttribute("aria-label") === "Pause") b.click(); return true;`);
  await session.waitFor(`return !!document.querySelector(".player-bar__art .artwork__img");`);
  await sleep(2000);  // the palette settles
});

after(async () => {
  await session?.quit();
});

test("full-screen player at 1920×1080: longest frame and frames over 100 ms on opening and closing", async () => {
  const rows = [];
  for (const theme of ["dark", "light"]) {
    await session.exec(`document.documentElement.setAttribute("data-theme", arguments[0]); return true;`, [theme]);
    for (const [variant, css] of Object.entries(VARIANTS)) {
      await session.exec(`let s = document.getElementById("bench-variant"); if (!s) { s = document.createElement("style"); s.id = "bench-variant"; document.head.append(s); }
        s.textContent = arguments[0]; return true;`, [css]);
      const open = [], close = [];
      for (let i = 0; i < RUNS; i++) {
        open.push(await toggleTimed(true));
        if (i === 0 && variant === "page") writeFileSync(`${out}/frames-fullscreen-${theme}.png`, await session.screenshot());
        await sleep(300);
        close.push(await toggleTimed(false));
        await sleep(300);
      }
      const sum = (runs) => ({
        longest: median(runs.map((r) => Math.max(...r))),
        over100: median(runs.map((r) => r.filter((x) => x > 100).length)),
        runs: runs.map((r) => Math.round(Math.max(...r))),
      });
      rows.push({ theme, variant, open: sum(open), close: sum(close) });
      console.log(`fullscreen-frames: ${theme}, ${variant}: opening longest ${rows.at(-1).open.longest.toFixed(0)} ms (runs ${rows.at(-1).open.runs.join(", ")}), ` +
        `${rows.at(-1).open.over100} over 100 ms; closing longest ${rows.at(-1).close.longest.toFixed(0)} ms (runs ${rows.at(-1).close.runs.join(", ")}), ${rows.at(-1).close.over100} over 100 ms`);
    }
  }
  writeFileSync(`${out}/fullscreen-frames.json`, JSON.stringify(rows, null, 2) + "\n");
});
