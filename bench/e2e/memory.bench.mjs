// Memory over a one-hour file played at a compressed pace: the page plays the file and seeks on
// through it, 15 s at a step, letting the sink play a fifth of a second at each, twice over, while
// the program's PSS (its own process, and with its web processes) is sampled. The reference is the
// end of the first hour, the figure the end of the second: no growth is a ratio of 1. (The first
// pass also holds the program's warm-up, which may take a one-time step.)
import { test, before, after } from "node:test";
import { execSync } from "node:child_process";
import { existsSync } from "node:fs";
import { NullSink, until } from "../../tests/e2e/pulse.mjs";
import { SMOKE, median, processTree, pssKiB, report, startProgram } from "./measure.mjs";

// The smoke run plays a minute's file through the same steps.
const HOUR = SMOKE ? 60 : 3600, STEP = 15;
const pulseDir = `${process.env.VZ_E2E_TMP}/pulse`;
const track = `${process.env.VZ_BENCH_CACHE ?? process.env.VZ_E2E_TMP}/tone-${SMOKE ? "1m" : "1h"}.mp3`;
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
  const own = [[], []], tree = [[], []];
  const played = await session.invoke("cmd_play_file", { path: track });
  if (!played.ok) throw new Error(`cmd_play_file: ${played.error}`);
  await until(async () => (await state()).is_playing, "the long file plays");
  for (const pass of [0, 1]) {
    for (let at = 0; at < HOUR - STEP; at += STEP) {
      const sought = await session.invoke("cmd_seek_seconds", { seconds: at });
      if (!sought.ok) throw new Error(`cmd_seek_seconds ${at}: ${sought.error}`);
      await sink.played(0.2);
      own[pass].push(pssKiB(pid));
      tree[pass].push(processTree(pid).reduce((sum, p) => sum + pssKiB(p), 0));
    }
  }
  const last = await state();
  if (!last.is_playing || last.position_seconds < HOUR - 2 * STEP) throw new Error(`ended at ${JSON.stringify(last)}`);
  const end = (samples) => median(samples.slice(-Math.ceil(samples.length / 10))) / 1024;
  const mib = (samples) => samples.map((kib) => Math.round(kib / 1024));
  const figure = (name, [first, second]) => ({
    figure: name, unit: "MiB", value: end(second), reference: "the same at the end of the first hour",
    referenceValue: end(first), peak: Math.max(...first, ...second) / 1024, samples: [mib(first), mib(second)],
  });
  report("memory", [
    figure("back-end PSS at the end of the second hour", own),
    figure("PSS with the web processes at the end of the second hour", tree),
  ]);
});
