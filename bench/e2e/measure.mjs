// What the benchmarks share: figures and where they go, process memory, the page's round-trip
// loop, and the first sound in a null sink's recording.
import { readFileSync, writeFileSync, mkdirSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { RATE } from "../../tests/e2e/pulse.mjs";
import { Session, processTree, settleDemo } from "../../tests/e2e/webdriver.mjs";

export { processTree };

// A smoke run (VZ_BENCH_SMOKE=1, as the test command runs every bench): one short round of each
// case, its figures printed but not held to anything, so that a bench that no longer runs is seen.
export const SMOKE = process.env.VZ_BENCH_SMOKE === "1";
// A count or length: the bench's own, or the smoke run's.
export const sized = (value, smoke) => (SMOKE ? smoke : value);

export const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

// One benchmark's figures: printed as a line per figure and kept as OUT/NAME.json.
export function report(name, figures) {
  const out = process.env.VZ_E2E_OUT;
  const load = loadavg().map((v) => v.toFixed(1)).join(" ");
  mkdirSync(out, { recursive: true });
  writeFileSync(`${out}/${name}.json`, JSON.stringify({ load, cores: cpus().length, figures }, null, 2) + "\n");
  console.log(`${name}: load average ${load} on ${cpus().length} cores`);
  const runs = (values) => (values ? ` (runs ${values.join(", ")})` : "");
  for (const f of figures)
    console.log(`${name}: ${f.figure} ${f.value.toFixed(2)} ${f.unit}${runs(f.runs)}, reference (${f.reference}) ` +
                `${f.referenceValue.toFixed(2)} ${f.unit}${runs(f.referenceRuns)}, ratio ${(f.value / f.referenceValue).toFixed(2)}`);
}

// Proportional set size in KiB.
export function pssKiB(pid) {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  return Number(/^Pss:\s+(\d+) kB$/m.exec(rollup)[1]);
}

// CPU time of the process tree in clock ticks (USER_HZ, 100 a second on Linux): the ticks spent
// over one second are that second's share of a core in %. A process that ended meanwhile is left out.
export function cpuTicks(pid) {
  let ticks = 0;
  for (const p of processTree(pid)) {
    try {
      const stat = readFileSync(`/proc/${p}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      // gone
    }
  }
  return ticks;
}

// Page code: calls `call()` one after another, `warm` times unmeasured, then `batches` batches of
// `size` calls; answers the median of the batches' milliseconds per call. Batches rather than
// single calls: the page's clock may be coarse.
export const roundTripLoop = `async (call, warm, batches, size) => {
  for (let i = 0; i < warm; i++) await call();
  const perCall = [];
  for (let b = 0; b < batches; b++) {
    const start = performance.now();
    for (let i = 0; i < size; i++) await call();
    perCall.push((performance.now() - start) / size);
  }
  perCall.sort((a, b) => a - b);
  return { median: perCall[Math.floor(perCall.length / 2)], best: perCall[0], worst: perCall.at(-1) };
}`;

// The first stereo frame at or after `from` whose left sample is louder than `threshold`, or null.
export function firstSoundFrame(capturePath, from, threshold = 0.05) {
  let bytes;
  try {
    bytes = readFileSync(capturePath);
  } catch {
    return null;
  }
  const samples = new Float32Array(bytes.buffer, bytes.byteOffset, Math.floor(bytes.length / 4));
  for (let f = from; f * 2 < samples.length; f++) if (Math.abs(samples[f * 2]) > threshold) return f;
  return null;
}

export const framesToMs = (frames) => (frames / RATE) * 1000;

// The program in its real window, its bridge up and the first start's demo track settled.
export async function startProgram() {
  const session = await Session.start({ binary: process.env.VZ_BINARY });
  await session.waitFor(`return document.readyState === "complete" && !!window.__vevozodid;`);
  await settleDemo(session);
  return session;
}
