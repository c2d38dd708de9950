// The real program on a desktop whose login keyring is locked: a bus of the suite's own starts
// gnome-keyring-daemon on demand, with its prompts on the suite's X server, where xdotool answers
// or dismisses them. The registry holds an explorer key sealed under the key that keyring holds.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { answer, startFakeService } from "./fake-service.mjs";
import { freshHome, startConfigured } from "./webdriver.mjs";

const password = "keyring-pass";
// 32 bytes of 0x2a, and "EXPLORERKEY" sealed under it.
const keyringKey = "KioqKioqKioqKioqKioqKioqKioqKioqKioqKioqKio=";
const sealed = "vzp1:EREREREREREREREREREREREREREREREROLKA8hfqFx1MUMpMuNacvk41u0zLJ2NKBPjA";
const home = freshHome("keyring");
const runtime = join(process.env.VZ_E2E_TMP, "keyring-run");
const registryFile = join(home.HOME, ".vevozodid", "wallets.json");
let bus;
let address;
let explorer;
let session;

const busEnv = () => ({ ...process.env, ...home, XDG_RUNTIME_DIR: runtime });

// Waits for the keyring's prompt window and presses `keys` there; answers whether one came.
function answerPrompt(keys) {
  const child = spawn("bash", ["-c", `w=$(timeout 30 xdotool search --sync --onlyvisible --class gcr-prompter | head -n 1)
    [ -n "$w" ] || exit 1
    xdotool windowfocus --sync "$w"; ${keys}`], { env: process.env, stdio: "ignore", detached: true });
  const done = new Promise((resolve) => child.once("exit", (code) => resolve(code === 0)));
  return { done, stop: () => { try { process.kill(-child.pid); } catch { /* already gone */ } } };
}

const secretServiceRunning = () =>
  execFileSync("dbus-send", [`--bus=${address}`, "--print-reply=literal", "--dest=org.freedesktop.DBus", "/",
    "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"], { encoding: "utf8" }).includes("true");

const storedKey = () => JSON.parse(readFileSync(registryFile, "utf8")).explorer_api_key;

async function start() {
  session = await startConfigured(`keyring-${Date.now()}`, { explorer_origin: explorer.origin }, {
    settle: false, env: { ...home, XDG_RUNTIME_DIR: runtime, DBUS_SESSION_BUS_ADDRESS: address },
  });
}

before(async () => {
  mkdirSync(runtime, { mode: 0o700, recursive: true });
  // A login keyring that holds the key; it is locked once its first daemon has ended.
  const seedRuntime = join(process.env.VZ_E2E_TMP, "keyring-seed-run");
  mkdirSync(seedRuntime, { mode: 0o700, recursive: true });
  execFileSync("dbus-run-session", ["--", "bash", "-c",
    `printf %s "$0" | gnome-keyring-daemon --unlock --components=secrets >/dev/null &&
     printf %s "$1" | secret-tool store --label=key xdg:schema com.daskora.vevozodid.DataProtection purpose per-user-key`,
    password, keyringKey], { env: { ...busEnv(), XDG_RUNTIME_DIR: seedRuntime, DISPLAY: "" }, stdio: "ignore" });
  mkdirSync(join(home.HOME, ".vevozodid"), { recursive: true });
  writeFileSync(registryFile, JSON.stringify({
    active_id: "w1",
    wallets: [{ id: "w1", name: "Main", address: "0x52908400098527886E0F7030069857D2E4169EE7", kind: "privkey",
      created_at: "2025-01-02T03:04:05+00:00" }],
    explorer_api_key: sealed,
  }));
  explorer = await startFakeService((req, res) => {
    if (req.url.startsWith("/v2/api?")) answer(res, 200, { status: "1", result: [] });
  });
  bus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], { env: busEnv(), stdio: ["ignore", "pipe", "ignore"] });
  address = await new Promise((resolve) => bus.stdout.once("data", (chunk) => resolve(String(chunk).trim())));
});

after(async () => {
  await session?.quit();
  explorer?.close();
  bus?.kill();
});

test("start-up shows the window without the keyring; a dismissed prompt keeps the key sealed", async () => {
  const startUpPrompt = answerPrompt("xdotool key Escape");
  await start();
  assert.equal(await session.exec(`return !!document.querySelector("#root")?.childElementCount;`), true);
  assert.equal(secretServiceRunning(), false, "start-up reached the Secret Service");
  startUpPrompt.stop();
  assert.equal(await startUpPrompt.done, false, "a keyring prompt showed during start-up");
  const status = await session.invoke("cmd_wallet_status");
  assert.equal(status.value.has_explorer_key, true);

  // The first use asks the keyring, which shows its unlock prompt; the user dismisses it.
  const dismissed = answerPrompt("xdotool key Escape");
  assert.deepEqual(await session.invoke("cmd_wallet_activity"), { ok: false, error: "NO_API_KEY", isError: false });
  assert.equal(await dismissed.done, true);
  assert.equal(explorer.seen.length, 0);
  // A save keeps the key as it was stored.
  assert.deepEqual(await session.invoke("cmd_wallet_set_auto_lock", { minutes: 7 }), { ok: true, value: null });
  assert.equal(storedKey(), sealed);
  assert.equal(JSON.parse(readFileSync(registryFile, "utf8")).auto_lock_minutes, 7);
  await session.quit();
});

test("after a restart an answered prompt opens the key", async () => {
  await start();
  const answered = answerPrompt(`xdotool type --delay 30 "${password}"; xdotool key Return`);
  // The first use may give up before the password is typed; the prompt stays, and a later use
  // finds the keyring unlocked.
  const deadline = Date.now() + 30000;
  let activity;
  do activity = await session.invoke("cmd_wallet_activity");
  while (!activity.ok && Date.now() < deadline);
  assert.equal(await answered.done, true);
  assert.deepEqual(activity, { ok: true, value: [] });
  assert.ok(explorer.seen.some((r) => r.url.includes("apikey=EXPLORERKEY")), JSON.stringify(explorer.seen));
  assert.deepEqual(await session.invoke("cmd_wallet_set_auto_lock", { minutes: 8 }), { ok: true, value: null });
  assert.equal(storedKey(), sealed);
});
