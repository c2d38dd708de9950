// Launch to first paint and idle memory: the program against a minimal WebKitGTK window loading one
// small local page in both its modes (painting without compositing, as the program does without a
// GPU, its page served through a custom scheme; and WebKit's default), all started the same way
// (by WebKitWebDriver, in the same home, one after the other, five times each). First paint is the
// page's first contentful paint on the epoch clock less the process's start in /proc; the first
// start of each is cold (empty web cache, and the program's first-start welcome), the others warm.
// The program's page also names its phases (its marks "vz:start", "vz:entry", "vz:commit",
// "vz:effects").
// Idle memory is the PSS of the process and its web processes once the page has gone quiet, the
// web process's anonymous memory (which, unlike private memory, does not move with whatever else
// maps the same libraries), and the process's own thread count. VZ_BENCH_EARLIER names an earlier
// build that takes its turns beside them.
import { test, after } from "node:test";
import { readFileSync, writeFileSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { Session, processStartEpochMs, settleDemo } from "../../tests/e2e/webdriver.mjs";
import { until } from "../../tests/e2e/pulse.mjs";
import { cpuTicks, median, processTree, pssKiB, report, sized } from "./measure.mjs";

const RUNS = sized(Number(process.env.VZ_BENCH_RUNS ?? 5), 2);  // the first start is cold
const QUIET_SHARE = 3; // % of a core: the page has stopped starting up
let session;

after(async () => session?.quit());

// The page's clock starts when its navigation does: the first paint on the epoch clock, and how much
// of it the page took.
const FIRST_PAINT = `const paint = performance.getEntriesByName("first-contentful-paint")[0];
  if (!paint) return null;
  const mark = (name) => performance.getEntriesByName(name)[0]?.startTime ?? null;
  const nav = performance.getEntriesByType("navigation")[0];
  return { at: performance.timeOrigin + paint.startTime, inPage: paint.startTime, answered: nav?.responseEnd ?? null,
           start: mark("vz:start"), entry: mark("vz:entry"), commit: mark("vz:commit"), effects: mark("vz:effects") };`;

// Waits until the tree's CPU share over one second falls below QUIET_SHARE, then answers the median
// of five PSS samples of the tree, in MiB.
async function idlePss(pid) {
  await until(async () => {
    const start = cpuTicks(pid);
    await sleep(1000);
    return cpuTicks(pid) - start < QUIET_SHARE;
  }, "the window goes quiet", 30000);
  const samples = [], anon = [];
  const web = processTree(pid).find((p) => readFileSync(`/proc/${p}/comm`, "utf8").startsWith("WebKitWebProces"));
  for (let i = 0; i < 5; i++, await sleep(200)) {
    samples.push(processTree(pid).reduce((sum, p) => sum + pssKiB(p), 0) / 1024);
    anon.push(Number(/^Anonymous:\s+(\d+) kB$/m.exec(readFileSync(`/proc/${web}/smaps_rollup`, "utf8"))[1]) / 1024);
  }
  return { pss: median(samples), webAnon: median(anon) };
}

async function once(start) {
  session = await start();
  const pid = session.programPid();
  const painted = await session.waitFor(FIRST_PAINT);
  const firstPaint = painted.at - processStartEpochMs(pid);
  const { pss, webAnon } = await idlePss(pid);
  const threads = Number(/^Threads:\s+(\d+)$/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]);
  await session.quit();
  session = undefined;
  return { ...painted, firstPaint, pss, webAnon, threads };
}

const programAt = (binary) => async () => {
  const s = await Session.start({ binary });
  await settleDemo(s);
  return s;
};
const program = programAt(process.env.VZ_BINARY);
// An earlier build of the program (VZ_BENCH_EARLIER, its binary in the same build folder so that it
// finds the same resources) takes its turns too, so that before and after share the run's load.
const earlier = process.env.VZ_BENCH_EARLIER ? programAt(process.env.VZ_BENCH_EARLIER) : null;

const page = `${process.env.VZ_E2E_TMP}/small-page.html`;
const minimal = () => Session.start({ binary: process.env.VZ_MINIMAL_WINDOW, args: [`file://${page}`] });
// The same window painting without compositing and without the rasteriser's threads, as the program
// starts on a machine without a GPU, its page through a custom scheme as the program's are.
const bare = () => Session.start({ binary: process.env.VZ_MINIMAL_WINDOW, args: [`vzbench://${page}`],
                                   env: { VZ_MINIMAL_NO_COMPOSITING: "1", LP_NUM_THREADS: "0" } });

test("first paint and idle memory", async () => {
  writeFileSync(page, `<!doctype html><meta charset="utf-8"><title>small page</title>
    <style>body { font: 15px sans-serif; margin: 40px; }</style><h1>A small page</h1><p>One paragraph of text.</p>`);
  const runs = { program: [], minimal: [], bare: [], earlier: [] };
  // Taking turns, so that a change in the machine's load touches every side, and in an order that
  // turns each round: a start right after another side's quit finds its processes still ending.
  const sides = [["bare", bare], ["minimal", minimal], ...(earlier ? [["earlier", earlier]] : []), ["program", program]];
  for (let i = 0; i < RUNS; i++)
    for (let k = 0; k < sides.length; k++) {
      const [side, start] = sides[(i + k) % sides.length];
      runs[side].push(await once(start));
    }
  const warm = (side, key) => median(runs[side].slice(1).map((r) => r[key]));
  const range = (side, key) => runs[side].slice(1).map((r) => Math.round(r[key]));
  // A side's warm figure beside the minimal window's (in its default mode, or painting without
  // compositing: the bare window).
  const beside = (side, key, figure, unit, reference = "the same minimal window", against = "minimal") => ({
    figure, unit, value: warm(side, key), reference, referenceValue: warm(against, key),
    runs: range(side, key), referenceRuns: range(against, key),
  });
  const BARE = "the bare window, never compositing";
  const PAINT = "launch to first paint, warm";
  const PAGE = "navigation start to first paint (the page's part), warm";
  const PSS = "idle PSS with the web processes";
  const ANON = "the web process's anonymous memory, idle";
  const earlierFigures = !earlier ? [] : [["firstPaint", PAINT, "ms"], ["inPage", PAGE, "ms"], ["pss", PSS, "MiB"], ["webAnon", ANON, "MiB"]]
    .map(([key, figure, unit]) => beside("earlier", key, `the earlier build: ${figure}`, unit, "this build", "program"));
  // The page's phases, from its navigation: the page answered, its scripts start to run, every
  // module has run, the first render committed, its effects run, the first paint.
  for (const side of ["program", ...(earlier ? ["earlier"] : [])]) {
    const phases = ["answered", "start", "entry", "commit", "effects", "inPage"].map((key) => Math.round(warm(side, key)));
    console.log(`startup: the ${side === "program" ? "program's" : "earlier build's"} page, warm medians from its navigation: ` +
                `answered ${phases[0]} ms, scripts start ${phases[1]} ms, modules run ${phases[2]} ms, ` +
                `first render committed ${phases[3]} ms, effects ${phases[4]} ms, first paint ${phases[5]} ms`);
  }
  report("startup", [
    ...earlierFigures,
    beside("program", "firstPaint", PAINT, "ms", BARE, "bare"),
    beside("program", "firstPaint", PAINT, "ms", "minimal WebKitGTK window, one small page"),
    { figure: "launch to first paint, cold (first start)", unit: "ms", value: runs.program[0].firstPaint,
      reference: "the same minimal window, its first start", referenceValue: runs.minimal[0].firstPaint },
    beside("program", "inPage", PAGE, "ms", BARE, "bare"),
    beside("program", "inPage", PAGE, "ms"),
    beside("program", "pss", PSS, "MiB", BARE, "bare"),
    beside("program", "pss", PSS, "MiB"),
    beside("program", "webAnon", ANON, "MiB", BARE, "bare"),
    beside("program", "threads", "threads of the process, idle", "threads"),
  ]);
});
