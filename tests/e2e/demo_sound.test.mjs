// What a start of the real program sounds like in a private PulseAudio null sink: the page opens
// the demo by itself and pauses it once it has read the tags, so none of it is heard; played and
// paused again, nothing of it comes back ahead of the next file.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { Session, settleDemo } from "./webdriver.mjs";
import { NullSink, RATE, until } from "./pulse.mjs";

const pulseDir = `${process.env.VZ_E2E_TMP}/pulse-demo`;
const tone = `${pulseDir}/tone.wav`;
const TONE_HZ = 3000;
const WINDOW = RATE / 200; // 5 ms
let sink;
let session;

before(async () => {
  sink = await NullSink.start(pulseDir);
  execFileSync("sox", ["-n", "-r", String(RATE), "-b", "16", "-c", "2", tone, "synth", "3", "sine", String(TONE_HZ), "vol", "0.5"]);
});

after(async () => {
  await session?.quit();
  sink?.stop();
});

function recording() {
  const bytes = readFileSync(sink.capturePath);
  return new Float32Array(bytes.buffer, bytes.byteOffset, Math.floor(bytes.length / 4));
}

// Left-channel RMS and the amplitude of the tone (Hann window) of the 5 ms window at `start`.
function window(samples, start) {
  let sum = 0, re = 0, im = 0, weight = 0;
  for (let i = 0; i < WINDOW; i++) {
    const x = samples[(start + i) * 2];
    const w = 0.5 - 0.5 * Math.cos((2 * Math.PI * i) / (WINDOW - 1));
    const angle = (2 * Math.PI * TONE_HZ * i) / RATE;
    sum += x * x;
    re += x * w * Math.cos(angle);
    im -= x * w * Math.sin(angle);
    weight += w;
  }
  return { rms: Math.sqrt(sum / WINDOW), tone: (2 * Math.hypot(re, im)) / weight };
}

test("the start-up demo is not heard, nor ahead of the next file once played and paused", async () => {
  const beforeStart = sink.frames();
  session = await Session.start({ binary: process.env.VZ_BINARY });
  await session.waitFor(`return document.readyState === "complete" && !!window.__vevozodid;`);
  await settleDemo(session); // opened, its tags read, paused on Now Playing
  await sink.played(0.5);
  const atStart = sink.windows(beforeStart);
  const loudest = Math.max(0, ...atStart);
  assert.ok(loudest < 0.003, `the demo was heard at start-up: RMS ${loudest.toFixed(4)} in the 100 ms window ` +
                             `${atStart.indexOf(loudest)} after the program started`);

  // Played from the page's own play button, heard, then paused.
  const played = sink.frames();
  await session.click(`//button[contains(@class, "play-button")]`);
  await until(() => sink.windows(played).filter((v) => v > 0.02).length >= 3, "the demo is heard once played");
  await session.click(`//button[contains(@class, "play-button")]`);
  await sink.played(0.3);
  const paused = sink.frames();

  await session.invoke("cmd_play_file", { path: tone });
  const toneAt = await until(() => {
    const samples = recording();
    for (let f = paused; (f + WINDOW) * 2 <= samples.length; f += WINDOW / 5) if (window(samples, f).tone > 0.05) return f;
    return null;
  }, "the file's tone is heard");
  const samples = recording();
  for (let f = paused; f + WINDOW <= toneAt; f += WINDOW / 5) {
    const w = window(samples, f);
    assert.ok(w.rms < 0.003, `${(((toneAt - f) / RATE) * 1000).toFixed(1)} ms before the file's tone the sink played ` +
                             `something else (RMS ${w.rms.toFixed(4)})`);
  }
  await session.invoke("cmd_stop");
});
