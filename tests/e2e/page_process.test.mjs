// The window outlives its page, in the real program: the main view's web process killed (as the
// kernel's out-of-memory killer does) comes back with the player as the back end has it, twice in
// a row; and a document left with calls waiting, another document's calls, and the way back: every
// answer a document takes is its own call's, and the document gone back to calls on.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { Session, inBar, rail, row, settleDemo } from "./webdriver.mjs";
import { NullSink, until } from "./pulse.mjs";

const tmp = process.env.VZ_E2E_TMP;
const music = `${tmp}/page-music`;
let sink;
let session;
let lyrics;

// The lyrics service answers each lookup with the asked title as its text, after the wait the
// title's group names (`A-1` waits as long as HOLD.A).
const HOLD = { A: 4000, F: 1500, S: 8000, C: 500 };
const served = [];
function startLyrics() {
  const server = createServer((req, res) => {
    const title = new URL(req.url, "http://x").searchParams.get("track_name") ?? "";
    setTimeout(() => {
      served.push(title);
      res.writeHead(200, { "content-type": "application/json" });
      res.end(JSON.stringify({ id: 1, trackName: title, artistName: "a", syncedLyrics: `[00:01.00]${title}`, plainLyrics: title }));
    }, HOLD[title[0]] ?? 0);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

before(async () => {
  mkdirSync(music, { recursive: true });
  const wav = `${tmp}/long-tone.wav`;
  execFileSync("sox", ["-n", "-r", "44100", "-b", "16", "-c", "2", wav, "synth", "120", "sine", "440", "vol", "0.3"]);
  execFileSync("ffmpeg", ["-v", "error", "-y", "-i", wav, "-metadata", "title=Long Tone", "-metadata", "artist=Ada Brisk",
                          `${music}/long.ogg`]);
  lyrics = await startLyrics();
  sink = await NullSink.start(`${tmp}/pulse-page`);
  // Started here and driven through its inspector server: the driver ends its session when the
  // page's process ends, and a new one is opened on the same program.
  const config = `${tmp}/page-config.json`;
  writeFileSync(config, JSON.stringify({ dialogs: [music], lyrics_origin: `http://127.0.0.1:${lyrics.address().port}` }));
  session = await Session.startAttached({ binary: process.env.VZ_BINARY, args: ["--test-config", config] });
  await session.waitFor(`return document.readyState === "complete" && !!window.__vevozodid;`);
  await settleDemo(session);
});

after(async () => {
  await session?.quit();
  sink?.stop();
  lyrics?.close();
});

const state = () => session.invokeValue("cmd_get_state");
const barButton = () => session.exec(`return document.querySelector(".play-button")?.getAttribute("aria-label") ?? null;`);
const clockSeconds = (clock) => clock.split(":").map(Number).reduce((m, s) => m * 60 + s);

// The view's web processes: the program's children of that name (only the main window is open).
function webProcesses() {
  const pid = session.programPid();
  const children = readFileSync(`/proc/${pid}/task/${pid}/children`, "utf8").trim().split(/\s+/).filter(Boolean);
  return children.filter((child) => {
    try {
      return readFileSync(`/proc/${child}/comm`, "utf8").startsWith("WebKitWebProces");
    } catch {
      return false;
    }
  });
}

// The page answers, once a new one replaced the killed one; the driver may have ended its session
// with the old page, and a new one is opened on the program then.
async function newPageAnswering(deadline) {
  for (;;) {
    const ready = await session
      .execAttached(`return document.readyState === "complete" && !!window.__vevozodid && !window.__killedPage;`)
      .catch(() => false);
    if (ready && (await session.invoke("cmd_app_info")).ok) return;
    assert.ok(Date.now() < deadline, "the window answers calls within 5 s of its page process ending");
    await new Promise((r) => setTimeout(r, 50));
  }
}

test("the main view's web process killed twice: each time the page comes back with the player as the back end has it", async () => {
  await session.click(rail("Local Files"));
  await session.click(`//button[normalize-space()="Choose folder"]`);
  await session.click(row("Long Tone"));
  await session.waitFor(`return document.querySelector(".play-button")?.getAttribute("aria-label") === "Pause";`);

  for (const round of ["playing", "paused"]) {
    if (round === "paused") {
      await session.click(inBar("play-button"));
      await until(async () => !(await state()).is_playing, "the back end paused");
    }
    const before = webProcesses();
    assert.ok(before.length > 0, "the view has a web process");
    await session.exec(`window.__killedPage = true;`);
    const killed = Date.now();
    for (const pid of before) process.kill(Number(pid), "SIGKILL");
    const deadline = killed + 5000;
    await newPageAnswering(deadline);
    // The bar shows the track and what the back end does with it, at its position.
    for (;;) {
      const shown = await session.exec(
        `return { title: document.querySelector(".player-bar__title")?.innerText ?? null,
                  button: document.querySelector(".play-button")?.getAttribute("aria-label") ?? null,
                  clock: document.querySelector(".seek__time--elapsed")?.innerText ?? "0:00" };`,
      );
      const now = await state();
      const matches = shown.title === "Long Tone" && shown.button === (now.is_playing ? "Pause" : "Play") &&
        Math.abs(clockSeconds(shown.clock) - now.position_seconds) <= 2;
      if (matches) break;
      assert.ok(Date.now() < deadline, `${round}: the bar shows ${JSON.stringify(shown)}, the back end ${JSON.stringify(now)}`);
      await new Promise((r) => setTimeout(r, 50));
    }
    assert.equal((await state()).is_playing, round === "playing", `${round}: the new page left the back end as it was`);
    assert.notDeepEqual(webProcesses(), before, "a new web process draws the page");
    writeFileSync(`${process.env.VZ_E2E_OUT}/page-after-kill-${round}.png`, await session.screenshot());
  }
  const logged = session.programLog.match(/the web process of the window main ended \(it crashed\): its page is loaded again/g);
  assert.equal(logged?.length, 2, "each end is logged");
  assert.equal(await barButton(), "Play");
});

// Watches the document the session is in: every call it sends and every answer it takes, by call.
const watch = () =>
  session.exec(`window.__sent = {}; window.__taken = [];
    window.__vevozodid.observe((e) => {
      if (e.call) window.__sent[e.call.id] = e.call;
      else window.__taken.push(e.answer);
    });`);

// Starts a lookup for each title; the outcomes land in window.__outcomes by title.
const lookUp = (titles) =>
  session.exec(
    `window.__outcomes = window.__outcomes || {};
     for (const title of arguments[0])
       window.__vevozodid.invoke("cmd_fetch_synced_lyrics", { title, artist: "a", album: null, durationSeconds: 1 })
         .then((v) => { window.__outcomes[title] = v.plain; }, (e) => { window.__outcomes[title] = { error: e }; });`,
    [titles],
  );

// Every answer the document took belongs to a call it sent: a lookup's text is the title asked.
async function takenAreOwn(where) {
  const { sent, taken } = await session.exec(`return { sent: window.__sent, taken: window.__taken };`);
  const firstWatched = Math.min(...Object.keys(sent).map(Number));
  for (const answer of taken) {
    const call = sent[answer.id];
    // Calls sent before the watch began are the page's own.
    if (!call && answer.id < firstWatched) continue;
    assert.ok(call, `${where}: an answer for call ${answer.id}, which it never sent`);
    assert.equal(answer.name, call.name, `${where}: call ${answer.id}`);
    const lookup = answer.value && typeof answer.value === "object" && "plain" in answer.value;
    assert.equal(lookup, call.name === "cmd_fetch_synced_lyrics", `${where}: ${call.name} took ${JSON.stringify(answer.value)}`);
    if (lookup) assert.equal(answer.value.plain, call.args.title, `${where}: call ${answer.id}`);
  }
  return taken;
}

// Once the service has answered every lookup of `group`, a lookup answered at once is asked and
// awaited: the answers before it have reached the shell and gone to the page, or nowhere.
async function pastAnswersOf(group, n) {
  await until(async () => served.filter((t) => t.startsWith(`${group}-`)).length === n, `the service answered ${group}`, 30000);
  const mark = `Z-${group}`;
  await lookUp([mark]);
  await until(async () => (await session.exec(`return window.__outcomes[arguments[0]];`, [mark])) === mark,
              `the lookup ${mark} answered`, 20000);
}

const titles = (group, n) => Array.from({ length: n }, (_, i) => `${group}-${i + 1}`);
const loaded = (search) =>
  session.waitFor(`return location.search === arguments[0] && document.readyState === "complete" && !!window.__vevozodid;`,
                  { args: [search] });

test("a document left with calls waiting, another's calls, and back: each takes only its own answers and calls on", async () => {
  await watch();
  await lookUp(titles("A", 5));
  await session.exec(`location.href = "index.html?b";`);
  await loaded("?b");
  await watch();
  await lookUp([...titles("F", 5), ...titles("S", 5)]);
  // The first document's answers come while this one is shown; its own quick ones too.
  await until(async () => Object.keys(await session.exec(`return window.__outcomes;`)).length === 5,
              "the second document's quick lookups answered", 20000);
  assert.deepEqual(await session.exec(`return window.__outcomes;`), Object.fromEntries(titles("F", 5).map((t) => [t, t])));
  await pastAnswersOf("A", 5);
  await takenAreOwn("the second document");

  await session.exec(`history.back();`);
  await loaded("");
  await watch();
  await lookUp(titles("C", 3));
  await until(async () => Object.keys(await session.exec(`return window.__outcomes ?? {};`)).length === 3,
              "the document gone back to answered", 20000);
  assert.deepEqual(await session.exec(`return window.__outcomes;`), Object.fromEntries(titles("C", 3).map((t) => [t, t])));
  assert.equal((await session.invoke("cmd_app_info")).ok, true);
  // The second document's slow answers come now, to a document that never asked for them.
  await pastAnswersOf("S", 5);
  const taken = await takenAreOwn("the document gone back to");
  assert.ok(taken.some((a) => a.name === "cmd_fetch_synced_lyrics"), "its lookups were taken through the observer");
});
