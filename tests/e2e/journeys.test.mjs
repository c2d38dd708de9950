// Journeys through the real program as a user takes them, each from a first start in a home of its
// own: the welcome and the demo it offers; a folder scanned and played from its list and the player
// bar; lyrics from a sidecar, from the lyrics service, timed by tapping and found again on replay;
// an A–B loop exported as a WAV clip that is then played. Everything played is heard in a private
// PulseAudio null sink; every journey ends with a screenshot.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { Session, cls, freshHome, inBar, rail, row, settleDemo } from "./webdriver.mjs";
import { NullSink, RATE, until } from "./pulse.mjs";
import { FakeLyrics, makeTone, toneHz, wavInfo } from "./journey-rig.mjs";

const tmp = process.env.VZ_E2E_TMP;
const out = process.env.VZ_E2E_OUT;
let sink;
let session;

before(async () => {
  sink = await NullSink.start(`${tmp}/pulse-journeys`);
});

after(() => sink?.stop());

// A first start in its own home with a test configuration (its "dialogs" answer the file dialogs
// in the order they open).
async function firstStart(name, { config = {}, welcome = false } = {}) {
  for (const png of [`journey-${name}.png`, `${name}-stopped.png`]) rmSync(`${out}/${png}`, { force: true });
  const path = `${tmp}/${name}-config.json`;
  writeFileSync(path, JSON.stringify(config));
  session = await Session.start({ binary: process.env.VZ_BINARY, args: ["--test-config", path], env: freshHome(name), welcome });
  await session.waitFor(`return document.readyState === "complete" && !!window.__vevozodid;`);
}

// A journey that stopped short of its closing screenshot `journey-NAME.png` leaves the window as
// it was in `NAME-stopped.png`.
async function quit(name) {
  if (!session) return;
  if (!existsSync(`${out}/journey-${name}.png`)) {
    await session.screenshot().then((png) => writeFileSync(`${out}/${name}-stopped.png`, png), () => {});
  }
  await session.quit();
  session = undefined;
}

async function state() {
  const answer = await session.invoke("cmd_get_state");
  assert.ok(answer.ok, JSON.stringify(answer.error));
  return answer.value;
}

// Waits until the back end's play position reaches `seconds` and answers it.
const positionReaches = (seconds, what) =>
  until(async () => {
    const { position_seconds: at } = await state();
    return at >= seconds && at;
  }, what ?? `the position reaches ${seconds} s`, 20000);

// Waits until the sink hears sound above `level`, then asserts that it goes on through most of
// the next `seconds`, at the pitch `hz` when given.
async function heard(seconds, what, { level = 0.1, hz } = {}) {
  const mark = sink.frames();
  await until(() => sink.windows(mark).some((v) => v > level), `${what} is heard`, 15000);
  const from = sink.frames();
  await sink.played(seconds);
  const rms = sink.windows(from);
  const loud = rms.filter((v) => v > level).length;
  assert.ok(loud >= rms.length * 0.8, `${what}: ${loud} loud windows of ${rms.length}`);
  if (hz) {
    const pitch = toneHz(sink.capturePath, from, seconds * RATE, RATE);
    assert.ok(Math.abs(pitch - hz) < hz * 0.03, `${what}: heard ${pitch.toFixed(1)} Hz, not ${hz} Hz`);
  }
}

const barTitle = inBar("player-bar__title");
const barTotal = `(//footer//span[${cls("seek__time")}])[2]`;
const button = (label) => `//button[normalize-space()="${label}"]`;

const waitForPlaying = (title) => session.waitForText(barTitle, (t) => t === title, `the bar shows ${title}`);

// The pointer moved off the rail to the window's right edge and the rail folded, as after a
// user's pick of a view: the unfolded rail covers the left of the view. Element clicks move the
// real pointer but not the driver's record of it, which still holds the last move's end: a move
// to there alone would be dropped as no move.
async function pointerOffRail() {
  const { width, height } = await session.exec(`return { width: innerWidth, height: innerHeight };`);
  const to = (x) => ({ type: "pointerMove", duration: 0, origin: "viewport", x, y: Math.round(height / 3) });
  await session.cmd("POST", "/actions", {
    actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [to(width - 48), to(width - 24)] }],
  });
  await session.waitFor(`return document.querySelector(".rail").getBoundingClientRect().width <= 60;`);
}

async function openView(label) {
  await session.click(rail(label));
  await pointerOffRail();
}

// The screenshot a journey ends with, as a user would see the screen.
async function shot(name) {
  await pointerOffRail();
  writeFileSync(`${out}/${name}.png`, await session.screenshot());
}

async function scanFolder(folder, lastTitle) {
  await openView("Local Files");
  await session.click(button("Choose folder"));
  await session.find(row(lastTitle));
  assert.equal(await session.text(`//h1[${cls("lf__folder")}]`), folder);
}

describe("a first start: the welcome walked through, the demo it offers played", () => {
  before(() => firstStart("first-start", { welcome: true }));
  after(() => quit("first-start"));

  test("the welcome's five steps lead to the demo, paused on Now Playing, which plays when asked", async () => {
    const TITLES = ["Built for listeners who care.", "Add your music.", "Connect VevoZodid.", "A couple of nudges.", "Let's listen."];
    for (const [i, title] of TITLES.entries()) {
      await session.waitFor(
        `const o = document.querySelector(".onboarding");
         return o?.dataset.step === arguments[0] && o.querySelector(".onboarding__title")?.innerText === arguments[1];`,
        { args: [String(i + 1), title] },
      );
      await session.click(button(i === TITLES.length - 1 ? "Start listening" : "Continue"));
    }
    await session.waitFor(`return !document.querySelector(".onboarding");`);
    assert.ok(await session.exec(`return !!localStorage.getItem("vevozodid.onboarding.completed");`));

    // The offer of the last step: the first track is queued, paused, on Now Playing.
    await settleDemo(session);
    const demo = (await session.invoke("cmd_demo_track")).value;
    await waitForPlaying(demo.title);
    await session.find(`//h1[${cls("np__title")}][normalize-space()="${demo.title}"]`);
    assert.equal((await state()).is_playing, false);
    await session.click(`//footer//button[@aria-label="Play"]`);
    await until(async () => (await state()).is_playing, "the demo plays");
    // Plucked notes over a soft drone: never silent, not always loud.
    await heard(1.5, "the demo", { level: 0.005 });
    await session.find(`//footer//button[@aria-label="Pause"]`);
    await shot("journey-first-start");
  });
});

describe("a folder scanned and played with clicks", () => {
  const music = `${tmp}/journey-scan`;
  // Listed by artist, album and title.
  const FILES = [
    { name: "kites.ogg", seconds: 6, hz: 520, tags: { title: "Paper Kites", artist: "Corvin Vale", album: "Loose Ends" } },
    { name: "02 meadow.mp3", seconds: 6, hz: 660, tags: { title: "Low Meadow", artist: "Ada Brisk", album: "Field Notes" } },
    { name: "01 harbour.flac", seconds: 7, hz: 440, tags: { title: "Harbour Lights", artist: "Ada Brisk", album: "Field Notes" } },
  ];

  before(async () => {
    for (const file of FILES) makeTone(`${music}/${file.name}`, file);
    writeFileSync(`${music}/cover-notes.txt`, "not a song\n");
    await firstStart("scan", { config: { dialogs: [music] } });
    await settleDemo(session);
  });
  after(() => quit("scan"));

  test("Local Files lists the folder with its tags; a clicked row, next and previous play what they show", async () => {
    await scanFolder(music, "Paper Kites");
    const rows = await session.exec(
      `return [...document.querySelectorAll(".file-row")].map((r) => [...r.querySelectorAll("span")].map((s) => s.innerText));`,
    );
    assert.deepEqual(rows, [
      ["Harbour Lights", "Ada Brisk", "0:07"],
      ["Low Meadow", "Ada Brisk", "0:06"],
      ["Paper Kites", "Corvin Vale", "0:06"],
    ]);

    await session.click(row("Low Meadow"));
    await waitForPlaying("Low Meadow");
    assert.equal(await session.text(inBar("player-bar__artist")), "Ada Brisk");
    await heard(1, "the clicked row", { hz: 660 });

    await session.click(`//footer//button[@aria-label="Next track"]`);
    await waitForPlaying("Paper Kites");
    await session.waitForText(barTotal, (t) => t === "0:06", "the next track's length");
    await session.find(`//button[${cls("file-row--current")}][.//span[normalize-space()="Paper Kites"]]`);
    // Early in a track, previous goes back a row rather than restarting it.
    await session.click(`//footer//button[@aria-label="Previous track"]`);
    await waitForPlaying("Low Meadow");
    await session.click(`//footer//button[@aria-label="Previous track"]`);
    await waitForPlaying("Harbour Lights");
    await session.waitForText(barTotal, (t) => t === "0:07", "the first track's length");
    assert.equal((await state()).is_playing, true);
    await heard(1, "the first row after previous", { hz: 440 });
    await shot("journey-scan");
  });
});

describe("lyrics: a sidecar, the lyrics service, tap-sync saved and found again", () => {
  const music = `${tmp}/journey-lyrics`;
  const SIDECAR_LINES = ["Tide comes in", "Tide goes out", "Salt on the rope"];
  const PLAIN_LINES = ["Open water calling", "Oars against the swell", "Home before the dark"];
  let lyrics;

  before(async () => {
    makeTone(`${music}/tide.mp3`, { seconds: 20, hz: 440, tags: { title: "Tide Table", artist: "Ada Brisk" } });
    writeFileSync(`${music}/tide.lrc`, SIDECAR_LINES.map((line, i) => `[00:0${i * 2}.00]${line}`).join("\n") + "\n");
    makeTone(`${music}/open.mp3`, { seconds: 20, hz: 550, tags: { title: "Open Water", artist: "Bo Reed", album: "Coastal" } });
    lyrics = await FakeLyrics.start();
    lyrics.answer = { plainLyrics: PLAIN_LINES.join("\n") };
    await firstStart("lyrics", { config: { dialogs: [music], lyrics_origin: lyrics.origin } });
    await settleDemo(session);
    await scanFolder(music, "Tide Table");
  });
  after(async () => {
    await quit("lyrics");
    await lyrics?.stop();
  });

  const shownLines = () => session.exec(`return [...document.querySelectorAll(".lyrics-reading .lyrics-line")].map((l) => l.innerText);`);
  async function waitForLines(expected, what) {
    let last;
    await until(async () => {
      last = await shownLines();
      return JSON.stringify(last) === JSON.stringify(expected);
    }, `${what}: the lyrics page shows ${JSON.stringify(expected)}`, 15000).catch((error) => {
      throw new Error(`${error.message}, not ${JSON.stringify(last)}`);
    });
  }
  const searchButton = `//button[${cls("lyrics-pill")}][normalize-space()="Find synced"]`;
  const hasSearchButton = () => session.exec(`return [...document.querySelectorAll(".lyrics-pill")].some((b) => b.innerText.trim() === "Find synced");`);

  async function playFromList(title) {
    await openView("Local Files");
    await session.click(row(title));
    await waitForPlaying(title);
    await openView("Lyrics");
  }

  test("a file's sidecar shows synced lines that follow the play position", async () => {
    await playFromList("Tide Table");
    await waitForLines(SIDECAR_LINES, "the sidecar");
    assert.equal(await hasSearchButton(), false);
    await positionReaches(2.3);
    await session.waitForText(`//*[${cls("lyrics-line--current")}]`, (t) => t === SIDECAR_LINES[1], "the second line is current");
  });

  let stamps;

  test("a file without one gets the service's lyrics; tapped along and saved, they become its sidecar", async () => {
    await playFromList("Open Water");
    await waitForLines(PLAIN_LINES, "the service's lyrics");
    await session.find(searchButton);
    const asked = lyrics.requests.find((r) => r.path === "/api/get" && r.query.track_name === "Open Water");
    assert.deepEqual(asked?.query, { track_name: "Open Water", artist_name: "Bo Reed", album_name: "Coastal", duration: "20" });

    await session.click(`//button[${cls("lyrics-pill")}][normalize-space()="Tap-sync"]`);
    await session.find(`//*[${cls("tap-sync__status")}][contains(., "0/3 tapped")]`);
    // A line every two seconds from now on.
    const base = (await state()).position_seconds + 0.5;
    const tapAt = (i) => base + i * 2;
    for (const [i, line] of PLAIN_LINES.entries()) {
      await session.waitForText(`//*[${cls("tap-sync__line--current")}]`, (t) => t === line, `line ${i + 1} is next to tap`);
      await positionReaches(tapAt(i));
      await session.click(`//button[${cls("tap-sync__tap")}]`);
    }
    await session.find(`//*[${cls("tap-sync__status")}][contains(., "3/3 tapped")]`);
    // From now on the service would answer other words: what shows must be the saved file.
    lyrics.answer = { syncedLyrics: "[00:00.00]Not these words" };
    await session.click(`//div[${cls("tap-sync__buttons")}]${button("Save")}`);
    await session.waitFor(`return !document.querySelector(".tap-sync");`);
    await waitForLines(PLAIN_LINES, "the saved timing");
    assert.equal(await hasSearchButton(), false);

    const sidecar = `${music}/open.lrc`;
    await until(() => existsSync(sidecar), "the sidecar is written");
    const saved = readFileSync(sidecar, "utf8").trim().split("\n").map((l) => /^\[(\d\d):(\d\d\.\d\d)\](.*)$/.exec(l));
    assert.deepEqual(saved.map((m) => m?.[3]), PLAIN_LINES);
    stamps = saved.map((m) => Number(m[1]) * 60 + Number(m[2]));
    // A stamp is the player bar's position, a poll behind the back end's.
    for (const [i, at] of stamps.entries()) assert.ok(at >= tapAt(i) - 0.5 && at < tapAt(i) + 3, `line ${i + 1} stamped at ${at} s`);
  });

  test("replayed, the file's lyrics come from the saved sidecar, in its timing", async () => {
    await playFromList("Tide Table");
    await waitForLines(SIDECAR_LINES, "another file's sidecar");
    await playFromList("Open Water");
    await waitForLines(PLAIN_LINES, "the saved sidecar");
    assert.equal(await hasSearchButton(), false);
    await positionReaches(stamps[1] + 0.3);
    await session.waitForText(`//*[${cls("lyrics-line--current")}]`, (t) => t === PLAIN_LINES[1], "the second tapped line is current");
    console.log(`the lyrics service was asked for: ${lyrics.requests.map((r) => `${r.path} ${r.query.track_name ?? r.query.q}`).join("; ")}`);
    await shot("journey-lyrics");
  });
});

describe("an A–B loop on the clip bar, exported as a WAV and played", () => {
  const music = `${tmp}/journey-clip`;
  const clips = `${tmp}/journey-clips`;
  const clip = `${clips}/harbour-loop.wav`;

  before(async () => {
    makeTone(`${music}/harbour.flac`, { seconds: 30, hz: 440, tags: { title: "Harbour Lights", artist: "Ada Brisk" } });
    mkdirSync(clips, { recursive: true });
    await firstStart("clip", { config: { dialogs: [music, clip, clips] } });
    await settleDemo(session);
    await scanFolder(music, "Harbour Lights");
  });
  after(() => quit("clip"));

  const point = (which) => `//span[${cls("clip-bar__time")}][@data-point="${which}"]`;
  const clipSeconds = (text) => {
    const [m, s] = text.split(":").map(Number);
    return m * 60 + s;
  };

  test("A and B set from the play position loop the section; its export plays as a file of its own", async () => {
    await session.click(row("Harbour Lights"));
    await waitForPlaying("Harbour Lights");
    await openView("Now Playing");
    await session.find(`//div[${cls("clip-bar")}]`);

    await positionReaches(1);
    await session.click(button("Set A"));
    const a = clipSeconds(await session.waitForText(point("a"), (t) => t !== "--:--", "A is set"));
    await positionReaches(a + 2.5);
    await session.click(button("Set B"));
    const b = clipSeconds(await session.waitForText(point("b"), (t) => t !== "--:--", "B is set"));
    // Both points are the player bar's position, a poll behind the back end's.
    assert.ok(b - a >= 2, `A ${a} s, B ${b} s`);
    await session.click(button("Loop"));
    await session.find(`//button[@aria-pressed="true"][normalize-space()="Looping"]`);

    // Twice back from B to A (the first time maybe from past B, where the position was when the
    // loop went on): from then on the position stays in the section, and the section is heard.
    const looped = [];
    let last;
    let wraps = 0;
    await until(async () => {
      const at = (await state()).position_seconds;
      if (last !== undefined && at < last - 1) wraps++;
      if (wraps > 0) looped.push(at);
      last = at;
      return wraps >= 2;
    }, "the loop goes back to A twice", 30000);
    const beyond = looped.filter((at) => at > b + 0.75 || at < a - 0.5);
    assert.deepEqual(beyond, [], `positions outside ${a}..${b}: ${looped.join(", ")}`);
    console.log(`loop ${a}..${b} s: ${looped.length} positions in the loop, the furthest ${Math.max(...looped)} s`);
    await heard(1, "the looping section", { hz: 440 });

    await session.click(button("Export WAV"));
    await session.waitForText(`//div[${cls("clip-bar__message")}]`, (t) => t === `Saved clip to ${clip}`, "the export's message", 30000);
    await session.exec(`document.querySelector(".clip-bar").scrollIntoView({ block: "center" });`);
    await shot("journey-clip-bar");
    const info = wavInfo(clip);
    assert.deepEqual([info.channels, info.bits], [2, 16]);
    assert.ok(Math.abs(info.seconds - (b - a)) < 0.1, `the clip lasts ${info.seconds} s for ${a}..${b}`);

    await scanFolder(clips, "harbour-loop");
    await session.click(row("harbour-loop"));
    await waitForPlaying("harbour-loop");
    await session.waitForText(barTotal, (t) => clipSeconds(t) === Math.round(info.seconds) || clipSeconds(t) === Math.floor(info.seconds), "the clip's length");
    assert.equal((await state()).is_playing, true);
    await heard(1, "the exported clip", { hz: 440 });
    await shot("journey-clip");
  });
});
