// The page's memory over a long session of use, driven through the window as a user would: a
// folder of 50 tagged tones with covers on repeat, another view every 10 s, the equaliser's next
// preset, the full-screen player, the next language, the vault locked and unlocked, a file sealed
// and the sealed file opened. The web process's private memory (and its RSS, the program's and the
// network process's) is read once a minute; the figure is the last reading against the reading
// after the first 10 minutes, with the slope over the minutes after those 10.
// VZ_BENCH_MINUTES sets the length (60); VZ_BENCH_SMOKE=1 runs one short round and reports no
// figures. Outside hosts point at a loopback stand-in that answers nothing useful.
import { test, before, after } from "node:test";
import { execFileSync } from "node:child_process";
import { createServer } from "node:http";
import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { NullSink } from "../../tests/e2e/pulse.mjs";
import { Session, processTree } from "../../tests/e2e/webdriver.mjs";
import { report } from "./measure.mjs";

const SMOKE = process.env.VZ_BENCH_SMOKE === "1";
const MINUTES = SMOKE ? 0 : Number(process.env.VZ_BENCH_MINUTES ?? 60);
const STEP_MS = SMOKE ? 1000 : 10000;
const SETTLED_MINUTE = 10;
const TRACKS = 50;
const LANGUAGES = ["de", "es", "fr", "it", "ja", "ko", "zh", "en"];
const VAULT = "session vault pw";
const music = join(process.env.VZ_BENCH_CACHE ?? process.env.VZ_E2E_TMP, "use-folder");
const sealing = join(process.env.VZ_E2E_TMP, "use-seal");
let session, standIn, sink;

// Tones of 20 s, each with its own title and a cover of its own colour, so that every track
// brings new artwork, a new palette and a new wash.
function makeFolder() {
  if (existsSync(join(music, "done"))) return;
  mkdirSync(music, { recursive: true });
  for (let i = 0; i < TRACKS; i++) {
    const colour = ((i * 0x3b5f1d + 0x204080) & 0xffffff).toString(16).padStart(6, "0");
    const out = join(music, `tone-${String(i).padStart(2, "0")}.mp3`);
    execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", `sine=f=${220 + 20 * i}:d=20`, "-f", "lavfi",
      "-i", `color=c=0x${colour}:s=240x240:d=1`, "-map", "0:a", "-map", "1:v", "-frames:v", "1", "-c:a", "libmp3lame",
      "-b:a", "96k", "-ac", "2", "-c:v", "mjpeg", "-id3v2_version", "3", "-disposition:v", "attached_pic",
      "-metadata", `title=Tone ${i}`, "-metadata", `artist=Bench ${i % 7}`, "-metadata", `album=Album ${i % 5}`, out]);
  }
  writeFileSync(join(music, "done"), "");
}

// Private memory (clean and dirty), anonymous memory, PSS and RSS of a process, in MiB. Private
// memory counts a library's pages as this process's own while no other process maps them, so it
// moves with what else runs on the machine; anonymous memory (heaps, the script engine's) does not.
function memory(pid) {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  const kib = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB$`, "m").exec(rollup)?.[1] ?? 0);
  return { priv: (kib("Private_Clean") + kib("Private_Dirty")) / 1024, anon: kib("Anonymous") / 1024,
           pss: kib("Pss") / 1024, rss: kib("Rss") / 1024 };
}

const comm = (pid) => readFileSync(`/proc/${pid}/comm`, "utf8").trim();
function processes(pid) {
  const tree = processTree(pid);
  return { program: pid, web: tree.find((p) => comm(p).startsWith("WebKitWebProces")),
           network: tree.find((p) => comm(p).startsWith("WebKitNetworkPr")) };
}

before(async () => {
  sink = await NullSink.start(join(process.env.VZ_E2E_TMP, "pulse"));
  makeFolder();
  mkdirSync(sealing, { recursive: true });
  execFileSync("cp", [join(music, "tone-00.mp3"), join(sealing, "to-seal.mp3")]);
  // Every outside host: a loopback stand-in that answers "not found" (and JSON-RPC with an error).
  standIn = createServer((request, response) => {
    request.resume();
    request.on("end", () => {
      response.writeHead(request.method === "POST" ? 200 : 404, { "content-type": "application/json" });
      response.end(request.method === "POST" ? '{"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"none"}}' : "{}");
    });
  });
  await new Promise((resolve) => standIn.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${standIn.address().port}`;
  // The dialogs answer in the order the session asks: the folder, then each round's file to seal,
  // the folder it lies in, and the folder of tones again.
  const rounds = Math.ceil((MINUTES * 60000) / (STEP_MS * 12)) + 2;
  const dialogs = [music, ...Array.from({ length: rounds }, () => [join(sealing, "to-seal.mp3"), sealing, music]).flat()];
  const config = join(process.env.VZ_E2E_TMP, "use-config.json");
  writeFileSync(config, JSON.stringify({ service_origin: origin, lyrics_origin: origin, explorer_origin: origin,
    rpc: { amoy: origin, polygon: origin }, dialogs }));
  session = await Session.start({ binary: process.env.VZ_BINARY, args: ["--test-config", config] });
  await session.waitFor(`return document.readyState === "complete" && !!window.__vevozodid;`);
});

after(async () => {
  // The benches after this one in the same home read the page in English.
  await session?.exec(`localStorage.setItem("vevozodid.lang", "en"); return true;`).catch(() => {});
  await session?.quit();
  standIn?.close();
  sink?.stop();
});

// Page helpers: a click on the first element of a selector (whose text is `text`, if given), and
// a wait until a selector matches.
const click = (selector, text = null) => session.waitFor(
  `const found = [...document.querySelectorAll(arguments[0])].find((e) => arguments[1] === null || e.innerText.trim() === arguments[1]);
   found?.click();
   return !!found;`, { args: [selector, text] });
const shown = (selector, timeoutMs = 15000) =>
  session.waitFor(`return !!document.querySelector(arguments[0]);`, { args: [selector], timeoutMs });
const type = (selector, text) => session.exec(
  `const el = document.querySelector(arguments[0]);
   Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, arguments[1]);
   el.dispatchEvent(new Event("input", { bubbles: true }));
   return true;`, [selector, text]);
// A select's option chosen as a user does, through the driver's click on the option.
const choose = (select, index) => session.click(`//select[contains(@class, "${select}")]/option[${index + 1}]`);

async function toPlayer(view) {
  await click(`button[data-workspace=player]`);
  if (view === "settings") await click(".titlebar__icon-button");
  else await click(`.rail__item[data-view=${view}]`);
  await session.waitFor(`return document.querySelector(".rail__item--active")?.dataset.view === arguments[0] ||
                                 (arguments[0] === "settings" && !!document.querySelector(".settings"));`, { args: [view] });
}

async function playFolder() {
  await toPlayer("files");
  await click(".local-files .primary-button");
  await session.waitFor(`return document.querySelector(".lf__folder")?.innerText === arguments[0];`, { args: [music] });
  await click(".file-row");
}

async function createWallet() {
  await click("button[data-workspace=wallet]");
  await shown(".wl-setup");
  await session.exec(`for (const el of document.querySelectorAll(".wl-setup input[type=password]")) {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, arguments[0]);
      el.dispatchEvent(new Event("input", { bubbles: true }));
    }
    return true;`, [VAULT]);
  await click(".wl-setup .wl-btn-primary");
  await shown(".wl-phrase input[type=checkbox]", 30000);
  await click(".wl-phrase input[type=checkbox]");
  await session.waitFor(`return !document.querySelector(".wl-phrase .wl-btn-primary").disabled;`);
  await click(".wl-phrase .wl-btn-primary");
  await shown(".wl-active__name");
}

// One round of twelve steps, one every STEP_MS; each step's extra action is what a user does there.
let round = 0;
const STEPS = [
  ["nowplaying", async () => {
    await click(".np__art");
    await shown(".fs-close");
    await sleep(1000);
    await click(".fs-close");
  }],
  ["library"],
  ["equaliser", () => choose("eq__menu", (round * 3 + 1) % 25)],
  ["radio"],
  ["settings", () => session.exec(`const select = document.querySelector(".settings__select");
      const option = [...select.options].find((o) => o.value === arguments[0]);
      return !!option;`, [LANGUAGES[round % LANGUAGES.length]])
    .then(() => session.click(`//select[contains(@class, "settings__select")]/option[@value="${LANGUAGES[round % LANGUAGES.length]}"]`))],
  ["liked"],
  ["wallet", async () => {
    await click(".rail__item[data-view=wallets]");
    await click(".wl-page .wl-self-start");
    await shown(".wl-unlock input[type=password]");
    await type(".wl-unlock input[type=password]", VAULT);
    await click(".wl-unlock .wl-btn-primary");
    await session.waitFor(`return !document.querySelector(".wl-unlock");`, { timeoutMs: 30000 });
    await click(".rail__item[data-view=overview]");
  }],
  ["convert", async () => {
    await click(".convert .convert__outlined");
    await session.waitFor(`return !document.querySelector(".convert__file--none");`);
    await click(".convert__primary");
    await shown(".convert__success, .convert__error", 60000);
  }],
  ["files", async () => {
    // The sealed file opened from its folder, then the folder of tones on repeat again.
    await click(".local-files .primary-button");
    await session.waitFor(`return document.querySelector(".lf__folder")?.innerText === arguments[0];`, { args: [sealing] });
    await click(".file-row__title", "to-seal");
    await session.waitFor(`return document.querySelector(".file-row--current .file-row__title")?.innerText === "to-seal";`);
    await sleep(2000);
    await playFolder();
  }],
  ["lyrics"],
  ["playlists"],
  ["about"],
];

async function step([view, action]) {
  const started = Date.now();
  if (view === "wallet") await click("button[data-workspace=wallet]");
  else await toPlayer(view);
  if (action) await action();
  await sleep(Math.max(0, STEP_MS - (Date.now() - started)));
}

test("the page's memory over a long session of use", async () => {
  const pids = processes(session.programPid());
  if (!pids.web) throw new Error("no web process found");
  await createWallet();
  await playFolder();
  // Repeat all (off → all), while the page is still in English.
  await click(`footer button[title="Repeat: off"]`);
  const readings = [];
  const read = () => {
    const at = { minute: readings.length };
    for (const [name, pid] of Object.entries(pids)) if (pid) at[name] = memory(pid);
    readings.push(at);
    const line = (m) => `private ${m.priv.toFixed(1)}, anonymous ${m.anon.toFixed(1)}, RSS ${m.rss.toFixed(1)}`;
    console.log(`use: minute ${at.minute}: web process ${line(at.web)}; program ${line(at.program)}` +
                (at.network ? `; network process ${line(at.network)}` : "") + " (MiB)");
  };
  read();
  const start = Date.now();
  let nextReading = start + 60000;
  do {
    for (const s of STEPS) {
      await step(s);
      if (Date.now() >= nextReading) {
        read();
        nextReading += 60000;
      }
    }
    round++;
  } while (Date.now() - start < MINUTES * 60000);
  if (SMOKE) return;
  read();
  const settled = readings[Math.min(SETTLED_MINUTE, readings.length - 1)];
  const last = readings.at(-1);
  // Least-squares slope of a reading over the minutes after the settled reading, per hour.
  const slope = (name, kind) => {
    const points = readings.slice(settled.minute).map((r) => [r.minute, r[name][kind]]);
    const n = points.length;
    if (n < 2) return 0;
    const mx = points.reduce((s, [x]) => s + x, 0) / n, my = points.reduce((s, [, y]) => s + y, 0) / n;
    const sxy = points.reduce((s, [x, y]) => s + (x - mx) * (y - my), 0), sxx = points.reduce((s, [x]) => s + (x - mx) ** 2, 0);
    return (sxy / sxx) * 60;
  };
  const figure = (name, what, kind) => ({
    figure: `${what} ${kind === "priv" ? "private" : "anonymous"} memory after ${last.minute} minutes of use ` +
            `(slope after minute ${settled.minute}: ${slope(name, kind).toFixed(1)} MiB an hour)`,
    unit: "MiB", value: last[name][kind], reference: `the same after ${settled.minute} minutes`,
    referenceValue: settled[name][kind], runs: readings.map((r) => Math.round(r[name][kind])),
  });
  report("use", [
    figure("web", "the web process's", "priv"), figure("web", "the web process's", "anon"),
    figure("program", "the program's", "priv"),
    ...(pids.network ? [figure("network", "the network process's", "priv")] : []),
  ]);
});
