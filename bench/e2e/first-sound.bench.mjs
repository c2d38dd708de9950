// Time from the play command to the first sound in a PulseAudio null sink: the program's page
// calls cmd_play_file; the references start paplay and ffplay on the same file. Each is measured
// from the recording of the sink's monitor, five times, and the median kept. The recorder's own
// buffering delays every figure alike.
import { test, before, after } from "node:test";
import { execFileSync, spawn } from "node:child_process";
import { NullSink, RATE, until } from "../../tests/e2e/pulse.mjs";
import { firstSoundFrame, framesToMs, median, report, startProgram } from "./measure.mjs";

const RUNS = 7;
const pulseDir = `${process.env.VZ_E2E_TMP}/pulse`;
const track = `${pulseDir}/tone.wav`;
let sink;
let session;

before(async () => {
  sink = await NullSink.start(pulseDir);
  // Loud from its first sample, at the sink's own rate: no resampling on either side.
  execFileSync("sox", ["-n", "-r", String(RATE), "-b", "16", "-c", "2", track, "synth", "3", "sine", "1000", "vol", "0.5"]);
});

after(async () => {
  await session?.quit();
  sink?.stop();
});

async function quiet() {
  await sink.played(0.3);
  await until(() => sink.windows(Math.max(0, sink.frames() - RATE / 5)).every((v) => v < 0.01), "the sink goes quiet");
}

// Milliseconds from `start()` (which answers when, by this process's clock, the play was asked) to
// the first loud frame the sink played.
async function once(start, stop) {
  await quiet();
  const mark = sink.frames();
  const markedAt = Date.now();
  const askedAt = await start();
  if (askedAt === null) throw new Error("the play was refused");
  const heard = await until(() => firstSoundFrame(sink.capturePath, mark), "the first sound", 15000);
  await stop();
  return framesToMs(heard - mark) - (askedAt - markedAt);
}

// One play by a player program started on the file, stopped once heard.
function byPlayer(command, args) {
  let child;
  return once(
    () => {
      const at = Date.now();
      child = spawn(command, [...args, track], { stdio: "ignore" });
      return at;
    },
    async () => {
      child.kill();
      await new Promise((resolve) => (child.exitCode !== null || child.signalCode ? resolve() : child.once("exit", resolve)));
    },
  );
}

// One play by the program's page.
function byProgram() {
  return once(
    () => session.execAsync(
      `const done = arguments[arguments.length - 1];
       const at = Date.now();
       window.__vevozodid.invoke("cmd_play_file", { path: arguments[0] }).then(() => done(at), () => done(null));`,
      [track],
    ),
    () => session.invoke("cmd_stop"),
  );
}

// Rounds of one play each, so that a change in the machine's load touches all three alike.
test("play command to first sound", async () => {
  session = await startProgram();
  const program = [], paplay = [], ffplay = [];
  for (let i = 0; i < RUNS; i++) {
    program.push(await byProgram());
    paplay.push(await byPlayer("paplay", []));
    ffplay.push(await byPlayer("ffplay", ["-nodisp", "-autoexit", "-loglevel", "error"]));
  }
  const figure = (reference, samples) => ({
    figure: "play command to first sound", unit: "ms", value: median(program), samples: program,
    reference, referenceValue: median(samples), referenceSamples: samples,
  });
  report("first-sound", [figure("paplay, same file", paplay), figure("ffplay -nodisp, same file", ffplay)]);
});
