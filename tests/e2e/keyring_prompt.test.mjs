// The real program on a desktop whose keyring has no login keyring: a bus of the suite's own starts
// gnome-keyring-daemon on demand, and storing a key there asks the user to make a keyring first
// ("Choose password for new keyring"), a prompt on the suite's X server that xdotool dismisses.
// The streaming session is saved, its token sealed under the key in the key file. Radio opens it at
// every start; the prompt is dismissed once and is not back at the next starts, comes back when the
// user signs in again, and a day after a dismissal.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { chmodSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { answer, startFakeService } from "./fake-service.mjs";
import { waitUntil } from "./desktop.mjs";
import { freshHome, startConfigured } from "./webdriver.mjs";

const out = process.env.VZ_E2E_OUT;
// The key file's key, 32 bytes of 0x2b, and "SAVEDTOKEN" sealed under it.
const fileKey = Buffer.alloc(32, 0x2b);
const sealedToken = "vzp1:IiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiDpXqkdye3xQzEDFt8Nroq9zNhlZKLCiSZnI=";
const home = freshHome("keyring-prompt");
const dataDir = join(home.HOME, ".vevozodid");
const runtime = join(process.env.VZ_E2E_TMP, "keyring-prompt-run");
let bus;
let address;
let monitor;
let promptCalls = 0;
let service;
let session;
let paired = false;

const busEnv = () => ({ ...process.env, ...home, XDG_RUNTIME_DIR: runtime });

// Dismisses every keyring prompt window that shows, with Escape as a user would; counts them.
function dismissPrompts() {
  let stopped = false;
  const seen = new Set();
  const done = (async () => {
    while (!stopped) {
      let ids = [];
      try {
        ids = execFileSync("xdotool", ["search", "--onlyvisible", "--class", "gcr-prompter"], { encoding: "utf8" })
          .trim().split("\n").filter(Boolean);
      } catch {
        // none shown
      }
      for (const id of ids) {
        if (seen.has(id)) continue;
        seen.add(id);
        writeFileSync(`${out}/keyring-prompt-${seen.size}.png`, execFileSync("ffmpeg", ["-v", "error", "-f", "x11grab",
          "-video_size", "1920x1080", "-i", process.env.DISPLAY, "-frames:v", "1", "-f", "image2", "-c:v", "png", "-"]));
        try {
          execFileSync("xdotool", ["windowfocus", "--sync", id]);
          execFileSync("xdotool", ["key", "Escape"]);
        } catch {
          // it went meanwhile
        }
      }
      await sleep(100);
    }
  })();
  return { count: () => seen.size, stop: async () => { stopped = true; await done; } };
}

// Starts the program and waits for Radio's first fetch, which carries the saved token; answers
// how many keyring prompts the start showed. Every prompt the program asked the keyring for has
// been shown and dismissed before it counts.
async function startAndCount() {
  const dismisser = dismissPrompts();
  const callsBefore = promptCalls;
  const fetchesBefore = tokensSent().length;
  session = await startConfigured(`keyring-prompt-${Date.now()}`, { service_origin: service.origin }, {
    settle: false, env: { ...home, XDG_RUNTIME_DIR: runtime, DBUS_SESSION_BUS_ADDRESS: address },
  });
  await waitUntil(() => tokensSent().length > fetchesBefore, "Radio's first fetch", 30000);
  await waitForDismissed(dismisser, callsBefore);
  await dismisser.stop();
  return dismisser.count();
}

async function waitForDismissed(dismisser, callsBefore) {
  const deadline = Date.now() + 30000;
  while (dismisser.count() < promptCalls - callsBefore) {
    if (Date.now() > deadline) throw new Error(`${promptCalls - callsBefore} prompts asked for, ${dismisser.count()} shown`);
    await sleep(50);
  }
}

async function quit() {
  const pid = session.programPid();
  await session.quit();
  session = null;
  // The next start must not meet this one.
  for (const deadline = Date.now() + 15000; Date.now() < deadline; await sleep(50)) {
    try {
      process.kill(pid, 0);
    } catch {
      return;
    }
  }
  throw new Error("the program did not end");
}

const tokensSent = () => service.seen.filter((r) => r.url.startsWith("/api/desktop/radio")).map((r) => r.auth);

before(async () => {
  mkdirSync(runtime, { mode: 0o700, recursive: true });
  mkdirSync(dataDir, { mode: 0o700, recursive: true });
  writeFileSync(join(dataDir, "protect.key"), fileKey);
  chmodSync(join(dataDir, "protect.key"), 0o600);
  writeFileSync(join(dataDir, "session.json"),
    JSON.stringify({ jwt: sealedToken, user_id: "user-1", expires_at: 4102444800 }, null, 2));
  service = await startFakeService((req, res) => {
    const path = req.url.split("?")[0];
    if (req.method === "POST" && path === "/api/desktop/pair") return answer(res, 200, { data: { code: "AGAIN123", expiresAt: "2030-01-01T00:00:00Z" } });
    if (path === "/api/desktop/pair/AGAIN123" && !paired) {
      paired = true;
      return answer(res, 200, { data: { status: "paired", jwt: "NEWTOKEN", user_id: "user-1", expires_at: 4102444800 } });
    }
    if (path === "/api/desktop/radio") {
      const row = (id, title) => ({ track_id: id, title, artist: "Ada Brisk", album: "Field Notes", duration_seconds: 8,
        stream_url: `${service.origin}/audio/${id}.wav`, artwork_url: null, age_rating: "E" });
      return answer(res, 200, { data: [row("k1", "Harbour Lights"), row("k2", "Low Meadow")] });
    }
  });
  bus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], { env: busEnv(), stdio: ["ignore", "pipe", "ignore"] });
  address = await new Promise((resolve) => bus.stdout.once("data", (chunk) => resolve(String(chunk).trim())));
  // Every prompt a client asks the keyring to show is a call of Prompt on the bus.
  monitor = spawn("dbus-monitor", ["--address", address,
    "type='method_call',interface='org.freedesktop.Secret.Prompt',member='Prompt'"], { stdio: ["ignore", "pipe", "ignore"] });
  monitor.stdout.on("data", (chunk) => (promptCalls += (String(chunk).match(/member=Prompt\b/g) ?? []).length));
});

after(async () => {
  await session?.quit();
  monitor?.kill();
  service?.close();
  bus?.kill();
});

test("three starts with the prompt dismissed at the first: one prompt, and the saved token serves each start", async () => {
  const prompts = [];
  for (let start = 1; start <= 3; start++) {
    prompts.push(await startAndCount());
    if (start === 3) {
      await session.click(`//button[contains(@class, "rail__item")][@data-view="radio"]`);
      await session.waitFor(`return document.querySelectorAll(".radio-row").length === 2;`);
      writeFileSync(`${out}/keyring-prompt-radio.png`, await session.screenshot());
    }
    await quit();
  }
  assert.deepEqual(prompts, [1, 0, 0]);
  assert.deepEqual([...new Set(tokensSent())], ["Bearer SAVEDTOKEN"]);
  // The key stays in the key file, the token sealed under it.
  assert.deepEqual(readFileSync(join(dataDir, "protect.key")), fileKey);
  assert.equal(JSON.parse(readFileSync(join(dataDir, "session.json"), "utf8")).jwt, sealedToken);
});

test("signing in again asks the keyring again; dismissed, the new session is sealed under the key file", async () => {
  assert.equal(await startAndCount(), 0);
  const dismisser = dismissPrompts();
  const callsBefore = promptCalls;
  assert.equal((await session.invoke("cmd_start_pair")).value.code, "AGAIN123");
  assert.equal((await session.invoke("cmd_authenticate", { pairingCode: "AGAIN123" })).value.status, "paired");
  await waitForDismissed(dismisser, callsBefore);
  await dismisser.stop();
  assert.equal(dismisser.count(), 1);
  assert.equal((await session.invoke("cmd_current_jwt")).value, "NEWTOKEN");
  await quit();
  const saved = JSON.parse(readFileSync(join(dataDir, "session.json"), "utf8")).jwt;
  assert.match(saved, /^vzp1:/);
  assert.deepEqual(readFileSync(join(dataDir, "protect.key")), fileKey);
});

test("a day after the dismissal the next start asks once more", async () => {
  const marker = join(dataDir, "protect.dismissed");
  const dayAgo = Math.floor(Date.now() / 1000) - 25 * 3600;
  writeFileSync(marker, String(dayAgo));
  assert.equal(await startAndCount(), 1);
  assert.equal(tokensSent().at(-1), "Bearer NEWTOKEN");
  await quit();
  assert.equal(await startAndCount(), 0);
  await quit();
});
