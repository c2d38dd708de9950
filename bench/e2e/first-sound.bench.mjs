// Time from the play command to the first sound in a PulseAudio null sink: the program's page
// calls cmd_play_file; the reference starts paplay on the same WAV (and ffplay, for a second
// reading). Every play sounds a tone other than the one before it, and the first sound is the
// first moment the recording holds that tone: what an earlier playback left in the output cannot
// pass for the new one. Each is measured from the recording of the sink's monitor, the median of
// seven rounds kept. The recorder's own buffering delays every figure alike.
import { test, before, after } from "node:test";
import { execFileSync, spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { NullSink, RATE, until } from "../../tests/e2e/pulse.mjs";
import { framesToMs, median, report, sized, startProgram } from "./measure.mjs";

const RUNS = sized(7, 1);
const TONES = [1000, 3000];
const pulseDir = `${process.env.VZ_E2E_TMP}/pulse`;
const wav = (hz) => `${pulseDir}/tone-${hz}.wav`;
const mp3 = (hz) => `${pulseDir}/tone-${hz}.mp3`;
let sink;
let session;

before(async () => {
  sink = await NullSink.start(pulseDir);
  for (const hz of TONES) {
    // Loud from its first sample, at the sink's own rate: no resampling on either side.
    execFileSync("sox", ["-n", "-r", String(RATE), "-b", "16", "-c", "2", wav(hz), "synth", "3", "sine", String(hz), "vol", "0.5"]);
    execFileSync("lame", ["--quiet", "-b", "192", wav(hz), mp3(hz)]);
  }
});

after(async () => {
  await session?.quit();
  sink?.stop();
});

// The amplitude of `hz` in the left channel over `len` frames from `start`, through a Hann window.
function amplitude(samples, start, len, hz) {
  let re = 0, im = 0, weight = 0;
  for (let i = 0; i < len; i++) {
    const w = 0.5 - 0.5 * Math.cos((2 * Math.PI * i) / (len - 1));
    const x = samples[(start + i) * 2] * w;
    const angle = (2 * Math.PI * hz * i) / RATE;
    re += x * Math.cos(angle);
    im -= x * Math.sin(angle);
    weight += w;
  }
  return (2 * Math.hypot(re, im)) / weight;
}

// The first frame at or after `from` of a 5 ms window that holds `hz` at a tenth of the tone's
// level or more, or null. The window is stamped at its start: it holds the tone only once the tone
// has begun inside it, so this errs early by at most one window, alike on both sides.
const WINDOW = RATE / 200;
function firstToneFrame(from, hz) {
  let bytes;
  try {
    bytes = readFileSync(sink.capturePath);
  } catch {
    return null;
  }
  const samples = new Float32Array(bytes.buffer, bytes.byteOffset, Math.floor(bytes.length / 4));
  for (let f = from; (f + WINDOW) * 2 <= samples.length; f += WINDOW / 5)
    if (amplitude(samples, f, WINDOW, hz) > 0.02) return f;
  return null;
}

async function quiet() {
  await sink.played(0.3);
  await until(() => sink.windows(Math.max(0, sink.frames() - RATE / 5)).every((v) => v < 0.01), "the sink goes quiet");
}

// Milliseconds from `start()` (which answers when, by this process's clock, the play was asked) to
// the first frame of tone `hz` that the sink played.
async function once(hz, start, stop) {
  await quiet();
  const mark = sink.frames();
  const markedAt = Date.now();
  const askedAt = await start();
  if (askedAt === null) throw new Error("the play was refused");
  const heard = await until(() => firstToneFrame(mark, hz), `the first sound of ${hz} Hz`, 15000);
  await stop();
  return framesToMs(heard - mark) - (askedAt - markedAt);
}

// One play by a player program started on the file, stopped once heard.
function byPlayer(hz, command, args) {
  let child;
  return once(
    hz,
    () => {
      const at = Date.now();
      child = spawn(command, [...args, wav(hz)], { stdio: "ignore" });
      return at;
    },
    async () => {
      child.kill();
      await new Promise((resolve) => (child.exitCode !== null || child.signalCode ? resolve() : child.once("exit", resolve)));
    },
  );
}

// One play of `file` (tone `hz`) by the program's page, stopped once heard.
function byProgram(hz, file) {
  return once(
    hz,
    () => session.execAsync(
      `const done = arguments[arguments.length - 1];
       const at = Date.now();
       window.__vevozodid.invoke("cmd_play_file", { path: arguments[0] }).then(() => done(at), () => done(null));`,
      [file],
    ),
    () => session.invoke("cmd_stop"),
  );
}

// Rounds of one play each, so that a change in the machine's load touches all alike; each play
// of the program sounds the other tone than its play before.
test("play command to first sound", async () => {
  session = await startProgram();
  const programWav = [], programMp3 = [], paplay = [], ffplay = [];
  let turn = 0;
  const nextTone = () => TONES[turn++ % TONES.length];
  for (let i = 0; i < RUNS; i++) {
    let hz = nextTone();
    programWav.push(await byProgram(hz, wav(hz)));
    hz = nextTone();
    programMp3.push(await byProgram(hz, mp3(hz)));
    paplay.push(await byPlayer(nextTone(), "paplay", []));
    ffplay.push(await byPlayer(nextTone(), "ffplay", ["-nodisp", "-autoexit", "-loglevel", "error"]));
  }
  const tenths = (values) => values.map((v) => Math.round(v * 10) / 10);
  const figure = (name, samples, reference, referenceSamples) => ({
    figure: `play command to first sound, ${name}`, unit: "ms", value: median(samples), runs: tenths(samples),
    reference, referenceValue: median(referenceSamples), referenceRuns: tenths(referenceSamples),
  });
  report("first-sound", [
    figure("WAV", programWav, "paplay, same WAV (goal ≤ 1.5×)", paplay),
    figure("MP3", programMp3, "paplay, the WAV", paplay),
    figure("WAV", programWav, "ffplay -nodisp, same WAV", ffplay),
  ]);
});
