// Containers in the real window on the real back end: the demo a first start offers, a WAV and an
// MP3 sealed through the Convert view (the test build's scripted dialogs choose the files) gated
// to two recipients and through the commands open, a folder converted open, a gated file opened
// from Local Files and unlocked with a pasted signature, a stranger's signature and a damaged file
// refused, and what plays heard in a private PulseAudio null sink.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { cls, inBar, rail, row, startConfigured } from "./webdriver.mjs";
import { NullSink, until } from "./pulse.mjs";

const tmp = process.env.VZ_E2E_TMP;
const out = process.env.VZ_E2E_OUT;
const music = `${tmp}/convert-music`;
const album = `${tmp}/convert-album`;

// What each recipient's wallet would sign the message with; the program takes any text.
const SIGNATURE_A = "0x" + "a1".repeat(65);
const SIGNATURE_B = "0x" + "b2".repeat(65);
const STRANGER = "0x" + "c3".repeat(65);

const WAV = `${music}/tone.wav`;
const MP3 = `${music}/melody.mp3`;
let sink;
let session;

function makeFixtures() {
  mkdirSync(music, { recursive: true });
  mkdirSync(album, { recursive: true });
  const tagged = (input, output, tags) =>
    execFileSync("ffmpeg", ["-v", "error", "-y", "-i", input,
                            ...Object.entries(tags).flatMap(([k, v]) => ["-metadata", `${k}=${v}`]), output]);
  const tone = `${tmp}/tone-raw.wav`;
  execFileSync("sox", ["-n", "-r", "44100", "-b", "16", "-c", "2", tone, "synth", "8", "sine", "440", "vol", "0.5"]);
  tagged(tone, WAV, { title: "Sine Tone", artist: "Fixture Band" });
  const melody = `${tmp}/melody-raw.wav`;
  execFileSync("sox", ["-n", "-r", "44100", "-b", "16", "-c", "2", melody, "synth", "8", "sine", "660", "vol", "0.5"]);
  tagged(melody, MP3, { title: "Little Melody", artist: "Fixture Band" });
  for (const [name, freq] of [["a.wav", 300], ["b.flac", 400], ["c.ogg", 500]]) {
    execFileSync("sox", ["-n", "-r", "44100", "-b", "16", "-c", "2", `${album}/${name}`, "synth", "2", "sine", String(freq)]);
  }
  writeFileSync(`${album}/notes.txt`, "not a song\n");
}

before(async () => {
  makeFixtures();
  sink = await NullSink.start(`${tmp}/pulse-convert`);
  // One answer per dialog, in the order the tests open them.
  session = await startConfigured("convert", { dialogs: [WAV, MP3, album, music] });
});

after(async () => {
  await session?.quit();
  sink?.stop();
});

const find = (xpath, timeoutMs) => session.find(xpath, timeoutMs);
const click = (xpath) => session.click(xpath);
const type = (xpath, text) => session.type(xpath, text);

const text = (xpath) => session.text(xpath);
const waitForText = (...args) => session.waitForText(...args);

const button = (label) => `//button[normalize-space()="${label}"]`;
const DIALOG = `//div[@role="dialog"][@aria-label="Wallet-gated track"]`;

const invoke = (name, args) => session.invokeValue(name, args);

async function shot(name) {
  // The pointer off the rail, so it is folded as a user would see the screen.
  await session.waitFor(`return document.querySelector(".rail").getBoundingClientRect().width <= 60;`);
  writeFileSync(`${out}/${name}.png`, await session.screenshot());
}

async function inBothThemes(name) {
  for (const theme of ["dark", "light"]) {
    await session.exec(`document.documentElement.setAttribute("data-theme", arguments[0]);`, [theme]);
    // Two frames drawn with the new colours.
    await session.execAsync(`const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(done));`);
    await shot(`${name}-${theme}`);
  }
  await session.exec(`document.documentElement.setAttribute("data-theme", "dark");`);
}

// Asserts that the sink hears the playing track for about `seconds` from now on.
async function heard(seconds, what, level = 0.1) {
  const from = sink.frames();
  await sink.played(seconds);
  const rms = sink.windows(from);
  const loud = rms.filter((v) => v > level).length;
  assert.ok(loud >= rms.length * 0.8, `${what}: ${loud} loud windows of ${rms.length}`);
  return loud;
}

const playing = async () => (await invoke("cmd_get_state")).is_playing;

test("the demo a first start offers is the sealed demo track, paused on Now Playing, and plays", async () => {
  const demo = await invoke("cmd_demo_track");
  assert.match(demo.path, /\/\.vevozodid\/demo\/demo-track\.wxk$/);
  await waitForText(inBar("player-bar__title"), (t) => t === demo.title, "the demo's title");
  assert.equal((await invoke("cmd_inspect_wxk", { path: demo.path })).open, true);
  await waitForText(`//main`, (t) => t.includes("DuziVozid (.wxk)") && t.includes("Open — anyone can play"), "the details");
  await click(`//footer//button[@aria-label="Play"]`);
  await until(playing, "the demo plays");
  // Plucked notes that fade over a soft drone: never silent, not always loud.
  await heard(1, "the demo", 0.005);
  await click(`//footer//button[@aria-label="Pause"]`);
  await until(async () => !(await playing()), "the demo pauses");
});

let pubkeys;

test("the Convert view seals a WAV and an MP3 gated to two recipients, and a folder open", async () => {
  pubkeys = [await invoke("cmd_derive_pubkey", { signature: SIGNATURE_A }), await invoke("cmd_derive_pubkey", { signature: SIGNATURE_B })];
  await click(rail("Convert"));
  await find(`//h1[normalize-space()="Convert to .wxk"]`);
  await click(button("Choose file"));
  await waitForText(`//div[${cls("convert__file")}]`, (t) => t === "tone.wav", "the chosen file");
  await click(button("Add recipient"));
  await click(button("Add recipient"));
  for (const [k, [wallet, key]] of [["ana", pubkeys[0]], ["bo", ` ${pubkeys[1]} `]].entries()) {
    await type(`(//input[@placeholder="Wallet label"])[${k + 1}]`, wallet);
    await type(`(//input[@placeholder="Encryption public key (hex)"])[${k + 1}]`, key);
  }
  await click(button("Convert to gated .wxk (2)"));
  const gatedWav = `${music}/tone.wxk`;
  await waitForText(`//div[${cls("convert__success")}]`, (t) => t === `Saved (gated to 2 wallet(s)): ${gatedWav}`, "the WAV's message");
  await session.exec(`document.querySelector(".convert__success").scrollIntoView({ block: "center" });`);
  await inBothThemes("convert-view");

  await click(button("Choose file"));
  await waitForText(`//div[${cls("convert__file")}]`, (t) => t === "melody.mp3", "the second file");
  assert.equal(await session.exec(`return document.querySelectorAll(".convert__success").length;`), 0);
  await click(button("Convert to gated .wxk (2)"));
  const gatedMp3 = `${music}/melody.wxk`;
  await waitForText(`//div[${cls("convert__success")}]`, (t) => t === `Saved (gated to 2 wallet(s)): ${gatedMp3}`, "the MP3's message");

  await session.keepAnswers("cmd_convert_folder");
  await click(button("Convert a whole folder (open)"));
  const done = await waitForText(`//div[${cls("convert__success")}]`, (t) => /^Converted \d+ file\(s\)/.test(t), "the folder's count");
  // The view shows only a count: the back end's answer tells which item failed and why.
  const [items] = await session.answersOf("cmd_convert_folder");
  assert.ok(Array.isArray(items), `the folder's conversion answered ${JSON.stringify(items)}`);
  const failed = items.filter((item) => !item.output || item.error).map((item) => `${item.input}: ${item.error}`);
  assert.deepEqual(failed, [], `the folder's conversion, answered ${JSON.stringify(items)}`);
  assert.deepEqual(items.map((item) => item.input.split("/").at(-1)).sort(), ["a.wav", "b.flac", "c.ogg"]);
  assert.equal(done, `Converted 3 file(s) in ${album} (open — anyone can play)`);
  for (const name of ["a", "b", "c"]) assert.ok(existsSync(`${album}/${name}.wxk`), `${album}/${name}.wxk is missing`);

  // The same two sources sealed open through the commands: the WAV transcoded, the MP3 as it is.
  const openWav = await invoke("cmd_convert_to_wxk", { input: WAV, output: `${music}/tone-open.wxk`, quality: "128" });
  const openMp3 = await invoke("cmd_convert_to_wxk", { input: MP3, output: `${music}/melody-open.wxk`, quality: "original" });
  const inspect = (path) => invoke("cmd_inspect_wxk", { path });
  const gated = { access: "allowlist", wallet: null, wallets: ["ana", "bo"], open: false, envelope: true };
  const opened = { access: "open", wallet: null, wallets: null, open: true, envelope: false };
  for (const [path, expected] of [
    [gatedWav, { ...gated, codec: "audio/wav" }],
    [gatedMp3, { ...gated, codec: "audio/mp3" }],
    [openWav, { ...opened, codec: "audio/mp3" }],
    [openMp3, { ...opened, codec: "audio/mp3" }],
  ]) {
    const info = await inspect(path);
    assert.ok(info.chunk_count >= 1, `${path}: ${info.chunk_count} chunks`);
    delete info.chunk_count;
    assert.deepEqual(info, expected, path);
  }
});

test("a gated file from Local Files: a stranger's signature is refused, a recipient's with spaces plays it", async () => {
  await click(rail("Local Files"));
  await click(button("Choose folder"));
  await click(row("tone"));
  await find(DIALOG);
  const message = await invoke("cmd_encryption_message");
  await waitForText(`${DIALOG}//pre`, (t) => t === message, "the message to sign");
  assert.equal(await text(`${DIALOG}//p[1]`), "tone.wxk — gated to a wallet.");

  const field = `${DIALOG}//textarea`;
  await type(field, STRANGER);
  await click(`${DIALOG}${button("Unlock and play")}`);
  await waitForText(`${DIALOG}//div[@role="alert"]`, (t) => t === "this wallet is not a recipient of this file", "the refusal");
  await type(field, `  ${SIGNATURE_B}  \n`);
  await inBothThemes("unlock-dialog");
  await click(`${DIALOG}${button("Unlock and play")}`);
  await until(async () => !(await session.exec(`return !!document.querySelector('[aria-label="Wallet-gated track"]');`)), "the dialog closes");
  // The WAV's own tags, read with the same signature, replace the file name.
  await waitForText(inBar("player-bar__title"), (t) => t === "Sine Tone", "the gated file's title");
  assert.equal(await text(inBar("player-bar__artist")), "Fixture Band");
  assert.equal(await playing(), true);
  await heard(1, "the gated WAV");
});

test("a file with one flipped byte cannot be decrypted and the playing track goes on", async () => {
  const bytes = readFileSync(`${music}/tone-open.wxk`);
  bytes[Math.floor(bytes.length / 2)] ^= 0x01;
  const damaged = `${tmp}/damaged.wxk`;
  writeFileSync(damaged, bytes);
  const answer = await session.invoke("cmd_play_wxk", { path: damaged });
  assert.deepEqual(answer, { ok: false, error: "cannot decrypt this file", isError: false });
  const state = await invoke("cmd_get_state");
  assert.equal(state.is_playing, true);
  await heard(1, "the gated WAV after the refusal");
  assert.ok((await invoke("cmd_get_state")).position_seconds > state.position_seconds);
});

test("an open file from Local Files plays and is heard", async () => {
  await click(row("melody-open"));
  await waitForText(inBar("player-bar__title"), (t) => t === "Little Melody", "the open file's title");
  await heard(1, "the open MP3");
});
