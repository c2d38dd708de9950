// Sound from the real program: a private PulseAudio daemon with a null sink, recorded with parec,
// while the page plays a file and a loopback stream through the command bridge.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { Session, settleDemo } from "./webdriver.mjs";
import { NullSink, RATE, until } from "./pulse.mjs";

const tmp = process.env.VZ_E2E_TMP;
const pulseDir = `${tmp}/pulse`;
const track = `${pulseDir}/tone6s.wav`;
let sink;
let session;
let server;

before(async () => {
  sink = await NullSink.start(pulseDir);
  // Six seconds of a 1 kHz tone at amplitude 0.5.
  execFileSync("sox", ["-n", "-r", String(RATE), "-b", "16", "-c", "2", track, "synth", "6", "sine", "1000", "vol", "0.5"]);
  session = await Session.start({ binary: process.env.VZ_BINARY });
  await session.waitFor(`return document.readyState === "complete" && !!window.__vevozodid;`);
  await settleDemo(session);
});

after(async () => {
  await session?.quit();
  server?.close();
  sink?.stop();
});

const state = async () => (await session.invoke("cmd_get_state")).value;

test("a file is heard; pause stops the sound, seek jumps, the end is reported once", async () => {
  const startFrame = sink.frames();
  const askedToPlay = Date.now();
  assert.deepEqual(await session.invoke("cmd_play_file", { path: track }), { ok: true, value: null });
  const playing = await until(async () => {
    const now = await state();
    return now.position_seconds >= 1 && now;
  }, "the position passes a second");
  // Never ahead of the clock; a busy machine may only make the answers late.
  const sincePlay = (Date.now() - askedToPlay) / 1000;
  assert.equal(playing.is_playing, true);
  assert.equal(playing.duration_seconds, 6);
  assert.ok(playing.position_seconds <= sincePlay + 0.1, `position ${playing.position_seconds} after ${sincePlay} s`);

  await session.invoke("cmd_pause");
  const pausedAt = Date.now();
  const paused = await state();
  await sink.played(1);
  const stillPaused = await state();
  assert.equal(stillPaused.is_playing, false);
  assert.equal(stillPaused.position_seconds, paused.position_seconds);
  await session.invoke("cmd_resume");
  const resumedAt = Date.now();
  await until(async () => (await state()).position_seconds >= paused.position_seconds + 0.5, "the position moves on");
  const askedToSeek = Date.now();
  await session.invoke("cmd_seek_seconds", { seconds: 4 });
  const soughtAt = Date.now();
  const sought = await state();
  const sinceSeek = (Date.now() - askedToSeek) / 1000;
  assert.ok(sought.position_seconds >= 4 && sought.position_seconds <= 4 + sinceSeek + 0.1,
    `position ${sought.position_seconds} ${sinceSeek} s after the seek`);

  // The end, then a second more of the sink's time in which it is not reported again.
  let ends = 0;
  await until(async () => (ends += (await state()).finished), "the end is reported");
  const afterEnd = sink.frames();
  await until(async () => {
    ends += (await state()).finished;
    return sink.frames() >= afterEnd + RATE;
  }, "the sink plays a second after the end");
  assert.equal(ends, 1);

  // The tone at 0.5 x volume 0.8 (RMS about 0.28), silent while paused: as long as the position
  // said before the pause, as long as the pause, then the rest up to the seek and two seconds after.
  const rms = sink.windows(startFrame);
  const loud = rms.map((v) => v > 0.2);
  const pattern = loud.map((v) => (v ? "#" : ".")).join("");
  // Runs of sound and silence, ignoring dips under 0.3 s (a busy machine may drop a buffer).
  const runs = pattern.replace(/#\.{1,2}(?=#)/g, (m) => "#".repeat(m.length)).match(/#+|\.+/g) ?? [];
  const sound = runs.filter((r) => r[0] === "#");
  assert.equal(sound.length, 2, `two stretches of sound around the pause: ${pattern}`);
  const near = (tenths, seconds, what) =>
    assert.ok(Math.abs(tenths / 10 - seconds) <= 0.4, `${what}: ${tenths / 10} s heard, ${seconds} s expected: ${pattern}`);
  near(sound[0].length, paused.position_seconds, "before the pause");
  near(runs[runs.indexOf(sound[0]) + 1].length, (resumedAt - pausedAt) / 1000, "the pause");
  near(sound[1].length, (soughtAt - resumedAt) / 1000 + 2, "after it");
  const levels = rms.filter((x) => x > 0.2).sort((a, b) => a - b); // windows at the edges are partial
  const median = levels[Math.floor(levels.length / 2)];
  assert.ok(Math.abs(median - 0.5 * 0.8 / Math.SQRT2) < 0.03, `level ${median}`);
});

test("a stream from a loopback server is heard and its spectrum moves", async () => {
  const wav = readFileSync(track);
  server = createServer((req, res) => {
    res.writeHead(200, { "content-type": "audio/wav", "content-length": wav.length });
    res.end(wav);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const url = `http://127.0.0.1:${server.address().port}/track.wav`;
  const startFrame = sink.frames();
  assert.deepEqual(await session.invoke("cmd_play_stream", { url, trackId: "t-1" }), { ok: true, value: null });
  let loudest = 0;
  await until(async () => {
    const levels = (await session.invoke("cmd_get_spectrum")).value;
    assert.equal(levels.length, 32);
    loudest = Math.max(loudest, ...levels);
    return loudest > 0.3;
  }, "the spectrum moves");
  await until(() => sink.windows(startFrame).some((v) => v > 0.2), "the stream is heard");
  await session.invoke("cmd_stop");
  const quiet = Math.max(0.01, ...(await session.invoke("cmd_get_spectrum")).value);
  await until(async () => Math.max(...(await session.invoke("cmd_get_spectrum")).value) < quiet, "levels decay after stop");
});

// The page's polls (the player's, and the wallet chip's while no wallet command is on the way)
// come back as the reply to their own message, not by a later script: the message's reply holds
// the answer's text. A task of the player's strand answers later.
test("the page's polls are answered in their message's reply", async () => {
  await session.exec(`window.__replies = [];
    const proto = Object.getPrototypeOf(window.webkit.messageHandlers.vevozodid);
    if (!proto.__repliesKept) {
      const post = proto.postMessage;
      proto.postMessage = function (text) {
        const at = String(text).indexOf("{");
        let name = null;
        try { name = at >= 0 ? JSON.parse(String(text).slice(at)).name : null; } catch {}
        const reply = post.call(this, text);
        reply.then((answer) => name && window.__replies.push({ name, inReply: answer !== "" }), () => {});
        return reply;
      };
      proto.__repliesKept = true;
    }
    return true;`);
  assert.deepEqual(await session.invoke("cmd_play_file", { path: track }), { ok: true, value: null });
  for (let i = 0; i < 5; i++)
    for (const name of ["cmd_get_state", "cmd_get_spectrum", "cmd_wallet_status", "cmd_pause"])
      assert.equal((await session.invoke(name)).ok, true);
  const replies = await session.exec(`return window.__replies;`);
  // The page's own polls and transport calls are among them.
  const of = (name) => replies.filter((r) => r.name === name).map((r) => r.inReply);
  const expected = [["cmd_get_state", true], ["cmd_get_spectrum", true], ["cmd_wallet_status", true], ["cmd_pause", false]];
  for (const [name, inReply] of expected) {
    assert.ok(of(name).length >= 5, `${name}: ${JSON.stringify(replies)}`);
    assert.ok(of(name).every((r) => r === inReply), `${name}: ${JSON.stringify(of(name))}`);
  }
});
