// The real program's native file choosers, answered as a user answers them: a name typed into the
// dialog's location field and Enter. Every chooser opens in a real folder whose Open answers at once: the home
// folder at first, then the folder of the last choice, whether a folder or a file was chosen.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { dialogWindow, press, typeInto } from "./desktop.mjs";
import { Session, freshHome, settleDemo } from "./webdriver.mjs";

const out = process.env.VZ_E2E_OUT;
const tmp = process.env.VZ_E2E_TMP;
const home = freshHome("chooser");
const tunes = join(home.HOME, "tunes");
const other = join(tmp, "chooser-other");
let session;

const tone = (path) => execFileSync("sox", ["-n", "-r", "44100", "-b", "16", "-c", "1", path, "synth", "0.5", "sine", "440"]);

before(async () => {
  mkdirSync(tunes, { recursive: true });
  mkdirSync(other, { recursive: true });
  for (const file of [join(tunes, "one.wav"), join(tunes, "two.wav"), join(other, "three.wav")]) tone(file);
  // No test configuration: the dialogs are the real ones.
  session = await Session.start({ binary: process.env.VZ_BINARY, env: home });
  await session.waitFor(`return document.readyState === "complete" && !!window.__vevozodid;`);
  await settleDemo(session);
});

after(async () => {
  await session?.quit();
});

const openView = (view) => session.click(`//button[contains(@class, "rail__item")][@data-view="${view}"]`);

// Chooses a file in Convert by what is typed into the dialog as it opens (a path relative to the
// folder it shows); answers the name the view then shows.
async function chooseInConvert(typed, shotName) {
  await openView("convert");
  await session.click(`(//*[contains(@class, "convert__field")])[1]//button`);
  const dialog = await dialogWindow();
  writeFileSync(`${out}/${shotName}.png`, execFileSync("ffmpeg", ["-v", "error", "-f", "x11grab", "-video_size", "1920x1080",
    "-i", process.env.DISPLAY, "-frames:v", "1", "-f", "image2", "-c:v", "png", "-"]));
  // The location field takes a name relative to the folder the dialog shows.
  press(dialog, "ctrl+l");
  typeInto(dialog, typed);
  press(dialog, "Return");
  const name = typed.split("/").at(-1);
  return session.waitForText(`//*[contains(@class, "convert__file")]`, (t) => t === name, `Convert to show ${name}`, 10000);
}

test("a file chooser opens in the home folder, then in the folder of the file chosen last", async () => {
  assert.equal(await chooseInConvert("tunes/one.wav", "chooser-file-first"), "one.wav");
  assert.equal(await chooseInConvert("two.wav", "chooser-file-again"), "two.wav");
});

test("after a folder is chosen in Local Files, the file chooser opens in that folder", async () => {
  await openView("files");
  await session.click(`//button[contains(@class, "primary-button")]`);
  const dialog = await dialogWindow();
  typeInto(dialog, other);
  press(dialog, "Return");
  await session.waitFor(`return document.querySelectorAll(".file-row").length === 1;`);
  assert.equal(await chooseInConvert("three.wav", "chooser-file-after-folder"), "three.wav");
});
