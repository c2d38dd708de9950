// Two starts of the program on one home. In one session the second hands over to the first, which
// presents its main window, and ends with status 0; where the two share no session bus (none, or
// another one), the second says that VevoZodid is already running and ends before it opens any
// of the per-user files. Each second start runs under strace, which lists every file it opens.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { createHash } from "node:crypto";
import { readFileSync, readdirSync, readlinkSync, realpathSync, statSync } from "node:fs";
import { join } from "node:path";
import { findWindow, waitUntil } from "./desktop.mjs";
import { startConfigured } from "./webdriver.mjs";

const binary = realpathSync(process.env.VZ_BINARY);
const tmp = process.env.VZ_E2E_TMP;
// Where the program keeps its files: the per-user data folder and the shell's own folder.
const stateDirs = [join(process.env.HOME, ".vevozodid"), join(process.env.XDG_CONFIG_HOME, "com.daskora.vevozodid.desktop")];
let session;

const start = async () => (session = await startConfigured("instance", {}, { settle: false }));
before(start);
after(() => session?.quit());

async function call(name, args) {
  const answer = await session.invoke(name, args);
  assert.ok(answer.ok, `${name}: ${JSON.stringify(answer.error)}`);
  return answer.value;
}

// The processes running the program on this suite's home (other suites run it at the same time).
const programs = () =>
  readdirSync("/proc").filter((pid) => {
    try {
      return /^\d+$/.test(pid) && readlinkSync(`/proc/${pid}/exe`) === binary &&
        readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`HOME=${process.env.HOME}`);
    } catch {
      return false;  // gone, or not ours to look at
    }
  });

// Starts the program once more, as a user would, with `env` over the suite's environment; answers
// how it ended, its standard error and the state files it opened or made (paths inside stateDirs).
async function startAgain(name, env = {}) {
  const trace = join(tmp, `${name}.strace`);
  const child = spawn("strace", ["-f", "-qq", "-e", "trace=%file,connect", "-o", trace, binary], {
    env: { ...process.env, ...env },
    stdio: ["ignore", "ignore", "pipe"],
  });
  let stderr = "";
  child.stderr.on("data", (chunk) => (stderr += chunk));
  let timer;
  const ended = await Promise.race([
    new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal }))),
    new Promise((resolve) => (timer = setTimeout(resolve, 60000, null))),
  ]);
  clearTimeout(timer);
  if (!ended) child.kill("SIGKILL");
  assert.ok(ended, `the second start did not end; its standard error:\n${stderr}`);
  const lines = readFileSync(trace, "utf8").split("\n");
  const touched = lines
    .flatMap((line) => [...line.matchAll(/"([^"]*)"/g)].map((m) => m[1]))
    .filter((path) => stateDirs.some((dir) => path.startsWith(dir + "/")));
  // The audio engine's first step is to reach the sound server.
  const audio = lines.filter((line) => line.includes("connect(") && line.includes("pulse/native"));
  return { ...ended, stderr, touched: [...new Set(touched)], audio };
}

// Every file of the per-user data folder with its size, time of change and content (the shell's
// folder also holds the web view's storage, which the first start's web processes write as they go).
function snapshot() {
  const files = {};
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) walk(path);
      else {
        const st = statSync(path);
        files[path] = { size: st.size, mtimeMs: st.mtimeMs, sha: createHash("sha256").update(readFileSync(path)).digest("hex") };
      }
    }
  };
  walk(stateDirs[0]);
  return files;
}

const mapState = (id) => /Map State: (\w+)/.exec(execFileSync("xwininfo", ["-id", id], { encoding: "utf8" }))[1];

test("a second start in the same session presents the first one's window and ends with status 0", async () => {
  const main = await findWindow("^VevoZodid$", "--pid", session.programPid());
  execFileSync("xdotool", ["windowunmap", "--sync", main]);
  assert.equal(mapState(main), "IsUnMapped");

  const second = await startAgain("same-session");
  assert.deepEqual({ code: second.code, signal: second.signal }, { code: 0, signal: null }, second.stderr);
  assert.deepEqual(second.touched, []);
  assert.deepEqual(second.audio, [], "the second start built the audio engine before it handed over");
  await waitUntil(() => mapState(main) === "IsViewable", "the main window shown again");
  assert.match(session.log, /VevoZodid was started again: its main window is presented/);
  assert.deepEqual(programs(), [String(session.programPid())]);
  assert.equal((await call("cmd_wallet_status")).initialized, false);
});

test("a second start on the same home without the first one's bus ends before it opens a file; nothing is lost", async () => {
  const created = await call("cmd_wallet_create", { name: "First", password: "vault-pass" });
  await call("cmd_wallet_set_auto_lock", { minutes: 7 });
  const bus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], { stdio: ["ignore", "pipe", "ignore"] });
  try {
    const otherBus = await new Promise((resolve) => bus.stdout.once("data", (chunk) => resolve(String(chunk).trim())));
    for (const [what, address] of [["no session bus", "unix:path=/nonexistent/bus"], ["another session bus", otherBus]]) {
      const before = snapshot();
      const second = await startAgain(what.replaceAll(" ", "-"), { DBUS_SESSION_BUS_ADDRESS: address });
      assert.notEqual(second.code, 0, `${what}: ${second.stderr}`);
      assert.match(second.stderr, /VevoZodid is already running/, what);
      assert.deepEqual(second.touched, [], what);
      assert.deepEqual(snapshot(), before, what);
    }
  } finally {
    bus.kill();
  }

  // The first goes on with its vault, and a restart finds every change.
  const added = await call("cmd_wallet_create", { name: "Second", password: null });
  await session.quit();
  await start();
  const status = await call("cmd_wallet_status");
  assert.deepEqual(status.wallets.map((w) => [w.id, w.name]), [[created.id, "First"], [added.id, "Second"]]);
  assert.equal(status.auto_lock_minutes, 7);
  await call("cmd_wallet_unlock", { password: "vault-pass" });
});

test("a second start behind a first one that does not answer gives up within seconds and says it is running", async () => {
  const first = session.programPid();
  process.kill(first, "SIGSTOP");
  let second;
  const t0 = performance.now();
  try {
    second = await startAgain("unanswered");
  } finally {
    process.kill(first, "SIGCONT");
  }
  const seconds = (performance.now() - t0) / 1000;
  assert.notEqual(second.code, 0, second.stderr);
  assert.match(second.stderr, /VevoZodid is already running/);
  assert.deepEqual(second.touched, []);
  assert.deepEqual(second.audio, []);
  // GLib's own wait is 25 s; the program's is 5 s, and strace and a loaded machine add some.
  assert.ok(seconds < 20, `the second start took ${seconds.toFixed(1)} s`);
  await call("cmd_wallet_status");  // the first goes on
});
