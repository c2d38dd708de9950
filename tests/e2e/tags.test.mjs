// The tags of a local file in the real window: a file whose tags carry lyrics but no cover shows
// those lyrics, and a queue of files with covers shows each file's own cover as next and previous
// reach it (the scan itself reads no artwork, so every step must read the file's tags).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { cls, inBar, rail, row, startConfigured } from "./webdriver.mjs";
import { NullSink } from "./pulse.mjs";

const tmp = process.env.VZ_E2E_TMP;
const out = process.env.VZ_E2E_OUT;
const music = `${tmp}/tagged`;
let sink;
let session;

// The scan sorts by artist, so the list reads: the bare file, then the two with covers.
const FILES = [
  { name: "bare.mp3", title: "Bare Sleeve", artist: "A Quill", hz: 330,
    lyrics: "[00:00.50]Salt on the window\n[00:20.00]Nothing on the sleeve" },
  { name: "first.mp3", title: "First Light", artist: "B Marsh", hz: 440, cover: "0x2b6cb0" },
  { name: "second.mp3", title: "Second Wind", artist: "C Tern", hz: 550, cover: "0xc05621" },
];

// ID3 frames written with mutagen: the title, the artist, unsynchronised lyrics and a front cover.
const TAG_SCRIPT = `
import sys
from mutagen.id3 import ID3, APIC, TIT2, TPE1, USLT
path, title, artist, lyrics, cover = sys.argv[1:6]
tags = ID3()
tags.add(TIT2(encoding=3, text=title))
tags.add(TPE1(encoding=3, text=artist))
if lyrics:
    tags.add(USLT(encoding=3, lang="eng", desc="", text=lyrics))
if cover:
    tags.add(APIC(encoding=3, mime="image/png", type=3, desc="", data=open(cover, "rb").read()))
tags.save(path)
`;

const coverBase64 = new Map();

function makeFixtures() {
  mkdirSync(music, { recursive: true });
  for (const file of FILES) {
    const wav = `${tmp}/${file.name}.wav`;
    const mp3 = `${music}/${file.name}`;
    execFileSync("sox", ["-n", "-r", "44100", "-b", "16", "-c", "2", wav, "synth", "30", "sine", String(file.hz), "vol", "0.3"]);
    execFileSync("ffmpeg", ["-v", "error", "-y", "-i", wav, "-c:a", "libmp3lame", "-b:a", "96k", mp3]);
    let cover = "";
    if (file.cover) {
      cover = `${tmp}/${file.name}.png`;
      execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", `color=c=${file.cover}:s=120x120`, "-frames:v", "1", cover]);
      coverBase64.set(file.title, readFileSync(cover).toString("base64"));
    }
    // Debian's python, where install-deps puts mutagen.
    execFileSync("/usr/bin/python3", ["-c", TAG_SCRIPT, mp3, file.title, file.artist, file.lyrics ?? "", cover]);
  }
}

before(async () => {
  makeFixtures();
  sink = await NullSink.start(`${tmp}/pulse-tags`);
  session = await startConfigured("tags", { dialogs: [music] });
  await session.click(rail("Local Files"));
  await session.click(`//button[normalize-space()="Choose folder"]`);
  await session.find(row("Second Wind"));
});

after(async () => {
  await session?.quit();
  sink?.stop();
});

const barTitle = inBar("player-bar__title");
const barCoverSrc = `document.querySelector(".player-bar__art img")?.getAttribute("src") ?? null`;

async function waitForPlaying(title) {
  await session.waitForText(barTitle, (t) => t === title, `the title ${title}`);
}

async function waitForCoverOf(title) {
  const expected = `data:image/png;base64,${coverBase64.get(title)}`;
  await session.waitFor(`return (${barCoverSrc}) === arguments[0];`, { args: [expected] });
}

test("a file with embedded lyrics and no cover shows its lyrics", async () => {
  await session.click(row("Bare Sleeve"));
  await waitForPlaying("Bare Sleeve");
  assert.equal(await session.exec(`return ${barCoverSrc};`), null);
  await session.click(rail("Lyrics"));
  await session.find(`//*[${cls("lyrics-line")}][normalize-space()="Salt on the window"]`);
  assert.equal(await session.exec(`return document.querySelector(".lyrics-empty") === null;`), true);
  writeFileSync(`${out}/tags-lyrics.png`, await session.screenshot());
});

test("next and previous show each file's own cover", async () => {
  await session.click(rail("Local Files"));
  await session.click(row("First Light"));
  await waitForPlaying("First Light");
  await waitForCoverOf("First Light");
  await session.click(`//footer//button[@aria-label="Next track"]`);
  await waitForPlaying("Second Wind");
  await waitForCoverOf("Second Wind");
  // Within its first three seconds, previous moves back rather than restarting: paused, the
  // position stays there however long the screenshot takes on a busy machine.
  await session.click(`//footer//button[@aria-label="Pause"]`);
  await session.find(`//footer//button[@aria-label="Play"]`);
  writeFileSync(`${out}/tags-next.png`, await session.screenshot());
  await session.click(`//footer//button[@aria-label="Previous track"]`);
  await waitForPlaying("First Light");
  await waitForCoverOf("First Light");
});
