// What the window shows when an answer comes late or a step is cut short, on the real program: a
// large folder chosen and then, while it is still being scanned, a small one, whose tracks stay
// listed when the large scan answers last; and a queue that reaches a wallet-gated track, whose
// unlock dialog, closed, leaves the bar paused on it as the back end is.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { linkSync, mkdirSync, writeFileSync } from "node:fs";
import { cls, inBar, rail, row, startConfigured } from "./webdriver.mjs";
import { NullSink, until } from "./pulse.mjs";

const tmp = process.env.VZ_E2E_TMP;
const out = process.env.VZ_E2E_OUT;
const large = `${tmp}/large`;
const small = `${tmp}/small`;
// Files whose tags take the back end a good while to read (each holds a 4 MiB comment), enough of
// them that the scan lasts seconds, far longer than the second folder takes to choose and scan.
const LARGE_FILES = 3000;
const DIALOG = `//div[@role="dialog"][@aria-label="Wallet-gated track"]`;
let sink;
let session;

before(async () => {
  mkdirSync(large, { recursive: true });
  mkdirSync(small, { recursive: true });
  const tone = `${tmp}/tone.wav`;
  execFileSync("sox", ["-n", "-r", "44100", "-b", "16", "-c", "2", tone, "synth", "1", "sine", "440", "vol", "0.5"]);
  const tagged = (title) => ["-metadata", `title=${title}`, "-metadata", "artist=Ada Brisk"];
  execFileSync("ffmpeg", ["-v", "error", "-y", "-i", tone, ...tagged("Short Tone"), `${small}/short.ogg`]);
  const tags = `${tmp}/long-comment.txt`;
  writeFileSync(tags, `;FFMETADATA1\ntitle=Far Away\nartist=Ada Brisk\ncomment=${"x".repeat(4 << 20)}\n`);
  const one = `${tmp}/one.flac`;
  execFileSync("ffmpeg", ["-v", "error", "-y", "-i", tone, "-i", tags, "-map_metadata", "1", one]);
  for (let i = 0; i < LARGE_FILES; i++) linkSync(one, `${large}/${String(i).padStart(5, "0")}.flac`);
  sink = await NullSink.start(`${tmp}/pulse-late`);
  session = await startConfigured("late", { dialogs: [large, small, small] });
  // Sealed to a recipient no one here is: the queue meets it and only the unlock dialog can go on.
  const pubkey = await invoke("cmd_derive_pubkey", { signature: "0x" + "b2".repeat(65) });
  await invoke("cmd_convert_to_wxk_wallet", {
    input: tone, output: `${small}/zz gated.wxk`, recipients: [{ wallet: "ana", pubkey }], quality: "original",
  });
});

after(async () => {
  await session?.quit();
  sink?.stop();
});

const invoke = (name, args) => session.invokeValue(name, args);

const button = (label) => `//button[normalize-space()="${label}"]`;
const folderShown = () => session.text(`//h1[${cls("lf__folder")}]`);
const rowTitles = () =>
  session.exec(`return [...document.querySelectorAll(".file-row")].map((r) => r.querySelector("span").innerText);`);
const barButton = () => session.exec(`return document.querySelector(".play-button").getAttribute("aria-label");`);
const playing = async () => (await invoke("cmd_get_state")).is_playing;

test("a large folder chosen, then a small one: the small folder's tracks stay when the large scan answers last", async () => {
  await session.keepAnswers("cmd_scan_folder");
  await session.click(rail("Local Files"));
  await session.click(button("Choose folder"));
  await session.waitFor(`return document.querySelector(".lf__folder")?.innerText === arguments[0];`, { args: [large] });
  await session.click(button("Choose folder"));
  await session.find(row("Short Tone"));
  assert.equal(await folderShown(), small);
  // Both answers in: the small folder's first, then the large one's, which the page drops.
  await until(async () => (await session.answersOf("cmd_scan_folder")).length === 2, "both scans answered", 120000);
  const answers = await session.answersOf("cmd_scan_folder");
  const folderOf = (answer) => (Array.isArray(answer) ? answer[0]?.path.slice(0, answer[0].path.lastIndexOf("/")) : answer);
  assert.deepEqual(answers.map(folderOf), [small, large], "the large scan answered first: it needs more files");
  assert.equal(answers[1].length, LARGE_FILES);
  // The page has had the large answer; what it shows is still the small folder.
  await session.execAsync(`const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(done));`);
  assert.equal(await folderShown(), small);
  assert.deepEqual(await rowTitles(), ["Short Tone", "zz gated"]);
  writeFileSync(`${out}/late-scan.png`, await session.screenshot());
});

test("the queue reaches a gated track: the unlock dialog opens with the bar paused, and closed leaves it so", async () => {
  await session.click(button("Choose folder"));
  await session.find(row("zz gated"));
  await session.click(row("Short Tone"));
  await session.waitForText(inBar("player-bar__title"), (t) => t === "Short Tone", "the first track's title");
  // The one-second track ends and the queue moves on to the gated file.
  await session.find(DIALOG, 30000);
  await session.waitForText(inBar("player-bar__title"), (t) => t === "zz gated", "the gated track's title");
  await session.waitFor(`return document.querySelector(".play-button").getAttribute("aria-label") === "Play";`);
  assert.equal(await playing(), false);
  writeFileSync(`${out}/late-gated-dialog.png`, await session.screenshot());

  await session.click(`${DIALOG}${button("Close")}`);
  await session.waitFor(`return !document.querySelector('[aria-label="Wallet-gated track"]');`);
  assert.equal(await session.text(inBar("player-bar__title")), "zz gated");
  assert.equal(await barButton(), "Play");
  assert.equal(await playing(), false);
  writeFileSync(`${out}/late-gated-closed.png`, await session.screenshot());
});
