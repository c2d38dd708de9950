// Every kind of file the player takes, each made by the encoder that usually writes it: played,
// transcoded into a container, sealed as it is, cut into a clip and converted with its folder, and
// what plays heard through a private PulseAudio pipe sink read at a device's pace.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, statSync } from "node:fs";
import { startConfigured } from "./webdriver.mjs";
import { toneHz, wavInfo } from "./journey-rig.mjs";
import { PipeSink, RATE, until } from "./pulse.mjs";

const tmp = process.env.VZ_E2E_TMP;
const music = `${tmp}/formats`;
const out = `${tmp}/formats-out`;
const SECONDS = 1.5;

// Each extension with its encoder, and a pitch of its own so that what is heard names its file.
const FORMATS = [
  { ext: "mp3", hz: 440, encode: (wav, to) => execFileSync("lame", ["--quiet", "-b", "192", wav, to]) },
  { ext: "flac", hz: 523, encode: (wav, to) => execFileSync("flac", ["--silent", "--force", "-o", to, wav]) },
  { ext: "wav", hz: 587, encode: (wav, to) => execFileSync("cp", [wav, to]) },
  { ext: "ogg", hz: 659, encode: (wav, to) => execFileSync("oggenc", ["--quiet", "-o", to, wav]) },
  { ext: "m4a", hz: 698, encode: (wav, to) => ffmpeg(["-i", wav, "-c:a", "aac", "-b:a", "160k", to]) },
  // The raw ADTS stream, as ffmpeg writes any ".aac" file.
  { ext: "aac", hz: 784, encode: (wav, to) => ffmpeg(["-i", wav, "-c:a", "aac", "-b:a", "160k", "-f", "adts", to]) },
];
const ffmpeg = (args) => execFileSync("ffmpeg", ["-v", "error", "-y", ...args]);
const file = (f) => `${music}/tone-${f.ext}.${f.ext}`;

let sink;
let session;

before(async () => {
  mkdirSync(music, { recursive: true });
  mkdirSync(out, { recursive: true });
  for (const f of FORMATS) {
    const wav = `${tmp}/tone-${f.hz}.wav`;
    execFileSync("sox", ["-n", "-r", "44100", "-b", "16", "-c", "2", wav, "synth", String(SECONDS), "sine", String(f.hz), "vol", "0.5"]);
    f.encode(wav, file(f));
  }
  sink = await PipeSink.start(`${tmp}/pulse-formats`);
  session = await startConfigured("formats", {});
});

after(async () => {
  await session?.quit();
  sink?.stop();
});

async function invoke(name, args) {
  const answer = await session.invoke(name, args);
  assert.ok(answer.ok, `${name} ${JSON.stringify(args)}: ${JSON.stringify(answer.error)}`);
  return answer.value;
}

// The first and last frame of the left channel above `floor` from frame `from` on.
function soundingSpan(path, from, floor = 0.05) {
  const bytes = readFileSync(path);
  const s = new Float32Array(bytes.buffer, bytes.byteOffset, Math.floor(bytes.length / 4));
  let first = -1;
  let last = -1;
  for (let f = from; f < s.length / 2; f++) {
    if (Math.abs(s[f * 2]) <= floor) continue;
    if (first < 0) first = f;
    last = f;
  }
  return { first, last };
}

// Plays one source with `command` to its end: heard once, for its length (up to `shortBy` seconds
// less), at its pitch.
async function heardWhole(command, args, hz, what, { shortBy = 0 } = {}) {
  const from = sink.frames();
  await invoke(command, args);
  let ends = 0;
  await until(async () => (ends += (await invoke("cmd_get_state")).finished), `the end of ${what}`, 20000);
  await sink.played(0.3);
  const { first, last } = soundingSpan(sink.capturePath, from);
  assert.ok(first >= 0, `${what} is heard`);
  const seconds = (last - first + 1) / RATE;
  assert.ok(seconds > SECONDS - shortBy - 0.03 && seconds < SECONDS + 0.03, `${what} sounds for ${seconds} s`);
  const pitch = toneHz(sink.capturePath, first, last - first, RATE);
  assert.ok(Math.abs(pitch - hz) < hz * 0.01, `${what} is heard at ${pitch} Hz, not ${hz} Hz`);
  assert.equal(ends, 1, `the end of ${what} is reported once`);
}

for (const f of FORMATS) {
  test(`a .${f.ext} file plays, transcodes and seals into containers that play, and cuts into a clip`, async () => {
    await heardWhole("cmd_play_file", { path: file(f) }, f.hz, `tone.${f.ext}`);

    const transcoded = `${out}/tone-${f.ext}-128.wxk`;
    assert.equal(await invoke("cmd_convert_to_wxk", { input: file(f), output: transcoded, quality: "128" }), transcoded);
    assert.equal((await invoke("cmd_inspect_wxk", { path: transcoded })).codec, "audio/mp3");
    // 128 kbit/s over the tone and the encoder's padding, with the container's own few kilobytes.
    const kbits = (statSync(transcoded).size * 8) / 1000 / SECONDS;
    assert.ok(kbits > 128 && kbits < 128 * 1.3, `${kbits} kbit/s in the transcoded container`);
    // The encoder's flush keeps back what does not fill its last frame (up to 1152 + 576 samples).
    await heardWhole("cmd_play_wxk", { path: transcoded }, f.hz, `its 128 kbit/s container`, { shortBy: 1728 / 44100 });

    const sealed = `${out}/tone-${f.ext}-original.wxk`;
    await invoke("cmd_convert_to_wxk", { input: file(f), output: sealed, quality: "original" });
    assert.equal((await invoke("cmd_inspect_wxk", { path: sealed })).codec, `audio/${f.ext}`);
    await heardWhole("cmd_play_wxk", { path: sealed }, f.hz, `its container of the file as it is`);

    const clip = `${out}/clip-${f.ext}.wav`;
    await invoke("cmd_export_clip", { input: file(f), startSec: 0.5, endSec: 1.25, output: clip });
    const info = wavInfo(clip);
    assert.deepEqual([info.channels, info.rate], [2, 44100]);
    assert.ok(Math.abs(info.seconds - 0.75) < 0.001, `the clip lasts ${info.seconds} s`);
    const raw = `${clip}.f32`;
    ffmpeg(["-i", clip, "-f", "f32le", "-ac", "2", raw]);
    const pitch = toneHz(raw, 0, Math.floor(info.seconds * info.rate), info.rate);
    assert.ok(Math.abs(pitch - f.hz) < f.hz * 0.01, `the clip's pitch ${pitch} Hz`);
  });
}

test("a folder conversion transcodes every kind of file the player takes", async () => {
  const items = await invoke("cmd_convert_folder", { folder: music, quality: "192" });
  assert.deepEqual(items.map((i) => i.input).sort(), FORMATS.map(file).sort());
  for (const item of items) {
    assert.equal(item.error, null, `${item.input}: ${item.error}`);
    assert.ok(existsSync(item.output), item.output);
    assert.equal((await invoke("cmd_inspect_wxk", { path: item.output })).codec, "audio/mp3", item.output);
  }
});
