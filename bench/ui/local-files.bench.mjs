// Local Files with a long scan in the real window (the test build under Xvfb, driven by
// WebKitWebDriver): how long the list takes to be painted after the scan's answer reaches the page,
// and how long one filter keystroke takes to reach the screen. Each figure for a long scan beside
// the same figure for a short one measured in the same run, the keystroke also beside the 16 ms of
// a frame. Every figure is the median of five runs (a run's keystroke: the median of its keys, and
// apart from that the median of the keys that change how many rows the list shows).
// Run: bench/e2e/run.sh BUILD local-files, or VZ_BINARY=... bash tests/e2e/run-e2e.sh OUT bench/ui/local-files.bench.mjs
// VZ_BENCH_LARGE and VZ_BENCH_SMALL set the two scans' lengths (5000 and 50), VZ_BENCH_RUNS the runs.
import { test, before, after } from "node:test";
import { existsSync, mkdirSync, renameSync, writeFileSync } from "node:fs";
import { startConfigured } from "../../tests/e2e/webdriver.mjs";
import { median, report, sized } from "../e2e/measure.mjs";

const LARGE = sized(Number(process.env.VZ_BENCH_LARGE ?? 5000), 200);
const SMALL = sized(Number(process.env.VZ_BENCH_SMALL ?? 50), 20);
const RUNS = sized(Number(process.env.VZ_BENCH_RUNS ?? 5), 1);
const FRAME_MS = 16;
const cache = process.env.VZ_BENCH_CACHE ?? process.env.VZ_E2E_TMP;
// Every title holds "track", so its keys keep the whole list shown; " 12" then narrows it (to 1111
// and then 111 rows of 5000), and the backspaces widen it again.
const BACKSPACE = "\uE003";
const KEYS = ["t", "r", "a", "c", "k", " ", "1", "2", ...Array(8).fill(BACKSPACE)];
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
let session;

// A one-second silent WAV with title, artist and album in its RIFF INFO list.
function wav(title, artist, album) {
  const text = (id, value) => {
    const bytes = Buffer.from(`${value}\0`, "utf8");
    const padded = Buffer.concat([bytes, Buffer.alloc(bytes.length % 2)]);
    const head = Buffer.alloc(8);
    head.write(id, 0, "ascii");
    head.writeUInt32LE(bytes.length, 4);
    return Buffer.concat([head, padded]);
  };
  const chunk = (id, body) => {
    const head = Buffer.alloc(8);
    head.write(id, 0, "ascii");
    head.writeUInt32LE(body.length, 4);
    return Buffer.concat([head, body]);
  };
  const fmt = Buffer.alloc(16);
  fmt.writeUInt16LE(1, 0);  // PCM
  fmt.writeUInt16LE(1, 2);  // mono
  fmt.writeUInt32LE(8000, 4);
  fmt.writeUInt32LE(16000, 8);
  fmt.writeUInt16LE(2, 12);
  fmt.writeUInt16LE(16, 14);
  const info = Buffer.concat([Buffer.from("INFO"), text("INAM", title), text("IART", artist), text("IPRD", album)]);
  const body = Buffer.concat([Buffer.from("WAVE"), chunk("fmt ", fmt), chunk("LIST", info), chunk("data", Buffer.alloc(16000))]);
  return chunk("RIFF", body);
}

// A folder of `n` tagged files, made once and kept in the bench cache.
function folder(n) {
  const dir = `${cache}/local-files-${n}`;
  if (existsSync(dir)) return dir;
  const part = `${dir}.part`;
  for (let i = 0; i < n; i++) {
    const sub = `${part}/artist ${i % 97}`;
    mkdirSync(sub, { recursive: true });
    writeFileSync(`${sub}/track ${i}.wav`, wav(`Track ${i} of the long list`, `Artist ${i % 97}`, `Album ${i % 31}`));
  }
  renameSync(part, dir);
  return dir;
}

// Page code: notes when the scan's answer reaches the page, through the test build's observer on
// the bridge, which sees every answer as the page takes it, however it came.
const WATCH_ANSWERS = `
  if (!window.__benchWatched) {
    window.__benchWatched = true;
    window.__vevozodid.observe((e) => {
      if (e.answer?.name === "cmd_scan_folder") window.__scanAnsweredAt = performance.now();
    });
  }`;

// Page code (async): resolves with the milliseconds from the scan's answer to the first frame
// painted with `arguments[0]` rows counted in the filter field.
const LIST_SHOWN = `
  const done = arguments[arguments.length - 1];
  const want = String(arguments[0]);
  window.__scanAnsweredAt = undefined;
  const look = () => {
    const count = document.querySelector(".filter__count");
    if (window.__scanAnsweredAt !== undefined && count?.textContent === want && document.querySelector(".file-row"))
      setTimeout(() => done(performance.now() - window.__scanAnsweredAt), 0);
    else requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
  document.querySelector(".lf__header button").click();`;

// Page code: each input event of the filter notes the milliseconds from the event to the end of
// the next frame's painting (the task after that frame's animation callbacks).
const WATCH_KEYS = `
  const input = document.querySelector(".filter__input");
  if (!input.__benchWatched) {
    input.__benchWatched = true;
    input.addEventListener("input", (e) => {
      const at = e.timeStamp;
      window.__keyDone = new Promise((resolve) =>
        requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - at), 0)));
    });
  }
  input.focus();`;

async function measure(n) {
  await session.exec(WATCH_ANSWERS);
  const showMs = await session.execAsync(LIST_SHOWN, [n]).catch(async (error) => {
    const seen = await session.exec(`return { folder: document.querySelector(".lf__folder")?.textContent,
      count: document.querySelector(".filter__count")?.textContent, answered: window.__scanAnsweredAt,
      rows: document.querySelectorAll(".file-row").length, hint: document.querySelector(".list-hint")?.textContent };`);
    throw new Error(`the list of ${n} was not shown: ${JSON.stringify(seen)} (${error.message})`);
  });
  await session.exec(WATCH_KEYS);
  const input = await session.cmd("POST", "/element", { using: "css selector", value: ".filter__input" });
  const keyMs = [];
  const changedMs = [];
  const count = `return document.querySelector(".filter__count").textContent;`;
  for (const key of KEYS) {
    const shownBefore = await session.exec(count);
    await session.exec(`window.__keyDone = null;`);
    await session.cmd("POST", `/element/${input[ELEMENT]}/value`, { text: key });
    await session.waitFor(`return window.__keyDone !== null;`);
    const ms = await session.execAsync(`const done = arguments[arguments.length - 1]; window.__keyDone.then(done);`);
    keyMs.push(ms);
    if ((await session.exec(count)) !== shownBefore) changedMs.push(ms);
  }
  const rows = await session.exec(`return document.querySelectorAll(".file-row").length;`);
  return { showMs, keyMs: median(keyMs), changedMs: changedMs.length ? median(changedMs) : NaN, rows };
}

before(async () => {
  const large = folder(LARGE);
  const small = folder(SMALL);
  const dialogs = Array.from({ length: RUNS }, () => [large, small]).flat();
  session = await startConfigured("local-files", { dialogs });
  await session.exec(`document.querySelector('.rail__item[data-view="files"]').click();`);
  await session.waitFor(`return !!document.querySelector(".lf__header button");`);
});

after(async () => {
  await session?.quit();
});

test("Local Files: list shown after the scan's answer and one filter keystroke, long scan against a short one", async () => {
  const large = [];
  const small = [];
  for (let run = 0; run < RUNS; run++) {
    large.push(await measure(LARGE));
    small.push(await measure(SMALL));
  }
  const ms = (values) => values.map((v) => Number(v.toFixed(1)));
  const key = ms(large.map((r) => r.keyMs));
  const changed = ms(large.map((r) => r.changedMs));
  console.log(`rows mounted: ${large[0].rows} of ${LARGE}, ${small[0].rows} of ${SMALL}`);
  report("local-files", [
    { figure: `list shown after the scan's answer, ${LARGE} tracks`, unit: "ms", value: median(large.map((r) => r.showMs)),
      runs: ms(large.map((r) => r.showMs)), reference: `${SMALL} tracks`, referenceValue: median(small.map((r) => r.showMs)),
      referenceRuns: ms(small.map((r) => r.showMs)) },
    { figure: `one filter keystroke to the next frame, ${LARGE} tracks`, unit: "ms", value: median(key), runs: key,
      reference: `${SMALL} tracks`, referenceValue: median(small.map((r) => r.keyMs)), referenceRuns: ms(small.map((r) => r.keyMs)) },
    { figure: `one filter keystroke to the next frame, ${LARGE} tracks`, unit: "ms", value: median(key), runs: key,
      reference: "a frame", referenceValue: FRAME_MS },
    { figure: `a keystroke that changes the list to the next frame, ${LARGE} tracks`, unit: "ms", value: median(changed),
      runs: changed, reference: `${SMALL} tracks`, referenceValue: median(small.map((r) => r.changedMs)),
      referenceRuns: ms(small.map((r) => r.changedMs)) },
    { figure: `a keystroke that changes the list to the next frame, ${LARGE} tracks`, unit: "ms", value: median(changed),
      runs: changed, reference: "a frame", referenceValue: FRAME_MS },
  ]);
});
