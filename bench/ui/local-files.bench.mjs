// Local Files with a large scan, in Chromium with the fake bridge: how long the list takes to show
// after the scan's answer, and how long one keystroke in the filter takes to reach the screen.
// Each figure is given for a large scan and, as the reference measured in the same run, for a
// small one; the ratio says how much the list's length costs.
// Run from ui/ after `npm run build`: node ../bench/ui/local-files.bench.mjs [large] [small] [runs]
import { launch, openPage } from "../../ui/e2e/harness.mjs";

const LARGE = Number(process.argv[2] ?? 5000);
const SMALL = Number(process.argv[3] ?? 50);
const RUNS = Number(process.argv[4] ?? 5);
// Every title holds "track", so each keystroke of it keeps the whole list shown.
const KEYS = ["t", "r", "a", "c", "k", "Backspace", "Backspace", "Backspace", "Backspace", "Backspace"];

function scan(n) {
  return Array.from({ length: n }, (_, i) => ({
    path: `/music/artist ${i % 97}/track ${i}.flac`,
    title: `Track ${i} of the long list`,
    artist: `Artist ${i % 97}`,
    album: `Album ${i % 31}`,
    duration_seconds: 120 + (i % 240),
  }));
}

// Resolves, inside the page, once the frame after the current task has been painted.
const AFTER_PAINT = `new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)))`;

async function measure(env, n) {
  const p = await openPage(env, "/index.html", {
    responses: { cmd_auth_required: { value: false }, cmd_pick_folder: { value: "/music" } },
  });
  try {
    const { page } = p;
    await page.evaluate((records) => {
      window.__scan = records;
      window.__fake.handlers.cmd_scan_folder = () => {
        window.__answeredAt = performance.now();
        return window.__scan;
      };
    }, scan(n));
    await page.locator('.rail__item[data-view="files"]').click();
    // From the answer to the first frame painted with rows in it.
    const shown = page.evaluate(`new Promise((resolve) => {
      const look = () => {
        if (document.querySelector(".file-row")) setTimeout(() => resolve(performance.now() - window.__answeredAt), 0);
        else requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
    })`);
    await page.locator(".lf__header button").click();
    const showMs = await shown;

    const input = page.locator(".filter__input");
    await input.focus();
    await page.evaluate(`document.querySelector(".filter__input").addEventListener("input", (e) => {
      window.__keyAt = e.timeStamp;
      window.__keyDone = ${AFTER_PAINT}.then(() => performance.now() - window.__keyAt);
    })`);
    const keyMs = [];
    for (const key of KEYS) {
      await page.keyboard.press(key);
      keyMs.push(await page.evaluate(() => window.__keyDone));
    }
    const rows = await page.evaluate(() => document.querySelectorAll(".file-row").length);
    return { showMs, keyMs: median(keyMs), rows };
  } finally {
    await p.close();
  }
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const env = await launch();
try {
  const large = [];
  const small = [];
  for (let run = 0; run < RUNS; run++) {
    large.push(await measure(env, LARGE));
    small.push(await measure(env, SMALL));
  }
  const row = (name, runs) => {
    const show = median(runs.map((r) => r.showMs));
    const key = median(runs.map((r) => r.keyMs));
    console.log(`${name.padEnd(14)} list shown ${show.toFixed(1).padStart(7)} ms   keystroke ${key.toFixed(1).padStart(6)} ms   rows mounted ${runs[0].rows}`);
    return { show, key };
  };
  console.log(`median of ${RUNS} runs (keystroke: median of ${KEYS.length} keys per run)`);
  const l = row(`${LARGE} tracks`, large);
  const s = row(`${SMALL} tracks`, small);
  console.log(`ratio          list shown ${(l.show / s.show).toFixed(2)}×   keystroke ${(l.key / s.key).toFixed(2)}×`);
} finally {
  env.close();
}
