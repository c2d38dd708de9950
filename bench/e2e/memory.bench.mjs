// Memory over a one-hour file played at a compressed pace: the page plays the file and seeks on
// through it, 15 s at a step, letting the sink play a fifth of a second at each, while the
// program's PSS (its own process, and with its web processes) is sampled. The reference is the
// same process early in the file (the median of its first ten samples): no growth is a ratio of 1.
import { test, before, after } from "node:test";
import { execSync } from "node:child_process";
import { existsSync } from "node:fs";
import { NullSink, until } from "../../tests/e2e/pulse.mjs";
import { median, processTree, pssKiB, report, startProgram } from "./measure.mjs";

const HOUR = 3600, STEP = 15;
const pulseDir = `${process.env.VZ_E2E_TMP}/pulse`;
const track = `${process.env.VZ_BENCH_CACHE}/tone-1h.mp3`;
let sink;
let session;

before(async () => {
  sink = await NullSink.start(pulseDir);
  if (!existsSync(track))
    execSync(`sox -n -r 44100 -b 16 -c 2 -t wav - synth ${HOUR} sine 300-3000 vol 0.3 | lame --quiet -f -b 64 - "${track}.part" && mv "${track}.part" "${track}"`);
});

after(async () => {
  await session?.quit();
  sink?.stop();
});

test("memory over a long file", async () => {
  session = await startProgram();
  const pid = session.programPid();
  const state = async () => (await session.invoke("cmd_get_state")).value;
  const own = [], tree = [];
  const sample = () => {
    own.push(pssKiB(pid));
    tree.push(processTree(pid).reduce((sum, p) => sum + pssKiB(p), 0));
  };
  const played = await session.invoke("cmd_play_file", { path: track });
  if (!played.ok) throw new Error(`cmd_play_file: ${played.error}`);
  await until(async () => (await state()).is_playing, "the long file plays");
  for (let at = 0; at < HOUR - STEP; at += STEP) {
    const sought = await session.invoke("cmd_seek_seconds", { seconds: at });
    if (!sought.ok) throw new Error(`cmd_seek_seconds ${at}: ${sought.error}`);
    await sink.played(0.2);
    sample();
  }
  const last = await state();
  if (!last.is_playing || last.position_seconds < HOUR - 2 * STEP) throw new Error(`ended at ${JSON.stringify(last)}`);
  const figure = (name, samples) => ({
    figure: name, unit: "MiB", value: median(samples.slice(-10)) / 1024, peak: Math.max(...samples) / 1024,
    reference: "the same, early in the file", referenceValue: median(samples.slice(0, 10)) / 1024,
    samples: samples.map((kib) => Math.round(kib / 1024)),
  });
  report("memory", [
    figure("back-end PSS at the end of one hour", own),
    figure("PSS with the web processes at the end of one hour", tree),
  ]);
});
