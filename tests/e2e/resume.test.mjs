// Pause and resume as a listener hears them: the real program plays a ramp whose every frame names
// itself into a private PulseAudio pipe sink read at a device's pace, and the recording is read
// frame by frame. Continuity is judged by what the frames say, not by when they came.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { startConfigured } from "./webdriver.mjs";
import { PipeSink, RATE, until } from "./pulse.mjs";

const tmp = process.env.VZ_E2E_TMP;
const ramp = `${tmp}/ramp.wav`;
let sink;
let session;

// Frame n of the ramp: the left channel steps through 256 levels and the right through 255, each
// from 0.6 up towards 1.0, so the pair names n modulo 65,280 and one frame follows another by the
// same small step in each channel (but where that channel wraps). A frame played at volume 1 reads
// above 0.55, at volume 0.5 below; silence reads near 0.
const LOW = 0.6;
const SPAN = 0.4;
const PERIODS = [256, 255];
const VOLUMES = [1, 0.5];
const level = (n, period) => LOW + (SPAN * (n % period)) / period;

function writeRamp(path, seconds) {
  const frames = seconds * RATE;
  const data = Buffer.alloc(frames * 4);
  for (let n = 0; n < frames; n++)
    PERIODS.forEach((p, c) => data.writeInt16LE(Math.round(level(n, p) * 32767), n * 4 + c * 2));
  const header = Buffer.alloc(44);
  header.write("RIFF", 0, "ascii");
  header.writeUInt32LE(36 + data.length, 4);
  header.write("WAVEfmt ", 8, "ascii");
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(2, 22);
  header.writeUInt32LE(RATE, 24);
  header.writeUInt32LE(RATE * 4, 28);
  header.writeUInt16LE(4, 32);
  header.writeUInt16LE(16, 34);
  header.write("data", 36, "ascii");
  header.writeUInt32LE(data.length, 40);
  writeFileSync(path, Buffer.concat([header, data]));
}

// The recording from frame `from` on, read as the ramp. Each sounding frame is compared with the
// one heard before it (silence between them or not): it must be the next frame of the ramp. Where
// the volume changed between the two (what was handed over after a resume begins), the frames of
// silence between them are a seam; elsewhere they are a silence.
function readRamp(path, from) {
  const bytes = readFileSync(path);
  const s = new Float32Array(bytes.buffer, bytes.byteOffset, Math.floor(bytes.length / 4));
  const steps = PERIODS.map((p) => SPAN / p);
  const follows = (d, c) => Math.abs(d - steps[c]) < steps[c] / 4 || Math.abs(d - (steps[c] - SPAN)) < steps[c] / 4;
  const found = { first: null, firstCode: null, breaks: [], seams: [], silences: [], unreadable: 0 };
  let prev = null;
  for (let f = from; f < s.length / 2; f++) {
    const l = s[f * 2];
    const r = s[f * 2 + 1];
    if (Math.max(Math.abs(l), Math.abs(r)) < 0.05) continue;
    if (l > 0.55 !== r > 0.55) {
      found.unreadable++;
      continue;
    }
    const volume = l > 0.55 ? VOLUMES[0] : VOLUMES[1];
    const frame = { f, volume, code: [l / volume, r / volume] };
    if (prev === null) {
      found.first = f;
      // Near the start the equaliser's rounding has not yet drifted: the levels read as they are.
      const [i, j] = frame.code.map((v, c) => Math.round(((v - LOW) / SPAN) * PERIODS[c]));
      found.firstCode = i + 256 * ((((j - i) % 255) + 255) % 255);
    } else {
      const gap = f - prev.f - 1;
      if (!frame.code.every((v, c) => follows(v - prev.code[c], c))) found.breaks.push({ at: f, gap });
      if (volume !== prev.volume) found.seams.push({ at: f, gap });
      else if (gap > 0) found.silences.push({ at: f, gap });
    }
    prev = frame;
  }
  return found;
}

before(async () => {
  writeRamp(ramp, 40);
  sink = await PipeSink.start(`${tmp}/pulse-resume`);
  session = await startConfigured("resume", {});
});

after(async () => {
  await session?.quit();
  sink?.stop();
});

const invoke = (name, args) => session.invokeValue(name, args);

test("fifty resumes after pauses of every length each go on at the next frame, without a gap", async () => {
  const ROUNDS = 50;
  const PAUSES_MS = [0, 40, 7, 250, 15, 600, 90, 3, 1200, 25, 150];
  const PLAYS_MS = [0, 120, 40, 250, 70];
  const state = await invoke("cmd_get_state");
  assert.deepEqual(state.eq_bands, Array(10).fill(0), "a flat equaliser");
  await invoke("cmd_set_volume", { volume: VOLUMES[0] });
  const from = sink.frames();
  await invoke("cmd_play_file", { path: ramp });
  await until(async () => (await invoke("cmd_get_state")).position_seconds > 0.2, "the ramp plays");
  for (let round = 1; round <= ROUNDS; round++) {
    await invoke("cmd_pause");
    const pausedAt = (await invoke("cmd_get_state")).position_seconds;
    await sleep(PAUSES_MS[round % PAUSES_MS.length]);
    // Each resume hands over the ramp at the other volume: the recording shows where it begins.
    await invoke("cmd_set_volume", { volume: VOLUMES[round % 2] });
    await invoke("cmd_resume");
    await sleep(PLAYS_MS[round % PLAYS_MS.length]);
    // Heard past all that the stream and the sink can have held at the pause (about a third of a
    // second): some of what the resume handed over has been heard.
    await until(async () => (await invoke("cmd_get_state")).position_seconds > pausedAt + 0.5,
                `round ${round} plays on`);
  }
  const last = await invoke("cmd_get_state");
  assert.equal(last.is_playing, true);
  assert.equal(last.finished, false, "the ramp lasts through every round");
  await invoke("cmd_stop");
  await sink.played(1);

  const heard = readRamp(sink.capturePath, from);
  const long = (gaps) => gaps.filter((g) => g.gap > RATE * 0.005);
  console.log(`${heard.seams.length} seams, silences of ${heard.silences.map((s) => s.gap).join(", ")} frames`);
  assert.equal(heard.firstCode, 0, "the first frame heard is the ramp's first");
  assert.equal(heard.unreadable, 0, "every frame heard reads as the ramp or as silence");
  assert.deepEqual(heard.breaks, [], "every frame heard follows the one heard before it");
  assert.equal(heard.seams.length, ROUNDS, "what each resume handed over is heard");
  assert.deepEqual(long(heard.seams), [], "no gap between what was handed over before a pause and after its resume");
  // Each round's pause is one silence; nothing else is silent between two resumes, nor after the last.
  const bounds = [0, ...heard.seams.map((seam) => seam.at), Infinity];
  const perRound = bounds.slice(1).map((end, i) => long(heard.silences).filter((s) => s.at > bounds[i] && s.at < end).length);
  assert.ok(perRound.every((n, i) => n <= (i < ROUNDS ? 1 : 0)), `silences between resumes: ${perRound.join(" ")}`);
});
