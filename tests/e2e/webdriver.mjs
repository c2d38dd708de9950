// A minimal client of WebKitWebDriver's HTTP interface: start the driver, open a session on the
// program (its main window's web view is the browser), run scripts in the page, take screenshots.
import { execFileSync, spawn } from "node:child_process";
import { createServer } from "node:net";
import { mkdirSync, readFileSync, readdirSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { waitUntil } from "./desktop.mjs";

const freePort = () =>
  new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

// The driver's port and the one the driver picks for the program's inspector are free when picked
// but taken only later; two suites starting at once could pick the same one and each reach the
// other's program. Starts therefore take turns, machine-wide, until the session is open. The turns
// are a queue in arrival order: with many suites waiting on a busy machine, polling a single lock
// let some wait behind every later arrival until they gave up.
const START_QUEUE = join(tmpdir(), "vz-webdriver-start.queue");
const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch (error) {
    return error.code === "EPERM";
  }
};
// A ticket's name sorts by arrival: the time, then the pid and a counter to break ties.
let ticketsTaken = 0;
const ticketName = () =>
  `${String(Date.now()).padStart(15, "0")}-${String(process.pid).padStart(10, "0")}-${String(++ticketsTaken).padStart(6, "0")}`;
const ticketPid = (name) => Number(name.split("-")[1]);

// Gives up only when one start holds the turn longer than `stuckMs`; a queue that moves is waited for.
async function takingTurns(start, stuckMs = 180000) {
  mkdirSync(START_QUEUE, { recursive: true });
  const mine = ticketName();
  writeFileSync(join(START_QUEUE, mine), "");
  try {
    let head = "";
    let headSince = Date.now();
    for (;;) {
      const waiting = readdirSync(START_QUEUE).filter((name) => /^\d{15}-\d{10}-\d{6}$/.test(name)).sort();
      // A suite that ended without leaving the queue (killed by a time-out) leaves its ticket behind.
      const live = waiting.filter((name) => {
        if (name === mine || alive(ticketPid(name))) return true;
        rmSync(join(START_QUEUE, name), { force: true });
        return false;
      });
      if (live[0] === mine) break;
      if (live[0] !== head) {
        head = live[0];
        headSince = Date.now();
      } else if (Date.now() - headSince > stuckMs) {
        throw new Error(`another suite's program start (${head}) held the turn in ${START_QUEUE} too long`);
      }
      await sleep(50);
    }
    return await start();
  } finally {
    rmSync(join(START_QUEUE, mine), { force: true });
  }
}

// WebDriver's codes of the named keys.
export const KEYS = { Tab: "\uE004", Enter: "\uE007", Escape: "\uE00C", Shift: "\uE008", Control: "\uE009",
  Space: "\uE00D", PageDown: "\uE00F", End: "\uE010", Home: "\uE011", ArrowLeft: "\uE012", ArrowUp: "\uE013",
  ArrowRight: "\uE014", ArrowDown: "\uE015" };

export class Session {
  constructor(base, id, driver) {
    this.base = base;
    this.id = id;
    this.driver = driver;
  }

  // `env` adds variables to the program's environment; `welcome` keeps the first start's welcome
  // on screen instead of finishing it.
  static async start(options) {
    const session = await takingTurns(() => Session.open(options));
    if (!options.welcome) await session.finishWelcome();
    return session;
  }

  static async open({ binary, args = [], timeoutMs = 30000, env = {} }) {
    const { driver, base, log } = await startDriver(env, timeoutMs);
    const capabilities = {
      capabilities: {
        alwaysMatch: { "webkitgtk:browserOptions": { binary, args: ["--automation", ...args] } },
      },
    };
    const started = Date.now();
    const answer = await openSession(base, capabilities, driver, () => log.text);
    const session = new Session(base, answer.sessionId, driver);
    session.startedAt = started;
    session.binary = binary;
    session.env = { ...process.env, ...env };
    Object.defineProperty(session, "log", { get: () => log.text });
    return session;
  }

  // The program started here, not by the driver, with its inspector server on a free port, and a
  // driver session attached to it, whose log is `programLog`. The driver may end a session whose
  // page's process ends; `attachAgain()` then opens a new one on the same program.
  static async startAttached({ binary, args = [], env = {}, timeoutMs = 30000 }) {
    const inspector = `127.0.0.1:${await freePort()}`;
    const program = spawn(binary, ["--automation", ...args], {
      stdio: ["ignore", "inherit", "pipe"],
      env: { ...process.env, ...env, WEBKIT_INSPECTOR_SERVER: inspector },
    });
    const programLog = { text: "" };
    program.stderr.on("data", (chunk) => {
      programLog.text += chunk;
      process.stderr.write(chunk);
    });
    const { driver, base } = await startDriver(env, timeoutMs);
    const session = new Session(base, null, driver);
    session.program = program;
    session.inspector = inspector;
    session.env = { ...process.env, ...env };
    Object.defineProperty(session, "programLog", { get: () => programLog.text });
    await session.attachAgain(timeoutMs);
    await session.finishWelcome();
    return session;
  }

  async attachAgain(timeoutMs = 30000) {
    const capabilities = { capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { targetAddress: this.inspector } } } };
    for (const deadline = Date.now() + timeoutMs; ; await sleep(100)) {
      try {
        this.id = (await request(this.base, "POST", "/session", capabilities)).sessionId;
        return;
      } catch (error) {
        // the program's inspector server is not listening yet
        if (Date.now() > deadline || this.program.exitCode !== null) throw error;
      }
    }
  }

  // The attached session's page runs `script`: in a new session when the driver ended the last one.
  async execAttached(script, args = []) {
    try {
      return await this.exec(script, args);
    } catch (error) {
      if (!/invalid session id/.test(error.message)) throw error;
      await this.attachAgain();
      return this.exec(script, args);
    }
  }

  // The welcome covers the whole window at a first start; suites about other screens skip it
  // (which is remembered, so a restart in the same home does not show it either).
  async finishWelcome() {
    await this.waitFor(`const root = document.getElementById("root");
                        return document.readyState === "complete" && (!root || root.childElementCount > 0);`);
    const shown = await this.exec(`const skip = document.querySelector(".onboarding__skip");
                                   skip?.click();
                                   return !!skip;`);
    if (shown) await this.waitFor(`return !document.querySelector(".onboarding");`);
  }

  cmd(method, path, body) {
    return request(this.base, method, `/session/${this.id}${path}`, body);
  }

  exec(script, args = []) {
    return this.cmd("POST", "/execute/sync", { script, args });
  }

  execAsync(script, args = []) {
    return this.cmd("POST", "/execute/async", { script, args });
  }

  // Calls the bridge from the page; answers {ok, value} or {ok: false, error, isError}.
  invoke(name, args) {
    return this.execAsync(
      `const done = arguments[arguments.length - 1];
       window.__vevozodid.invoke(arguments[0], arguments[1]).then(
         (value) => done({ ok: true, value }),
         (error) => done({ ok: false, error, isError: error instanceof Error }));`,
      [name, args ?? {}],
    );
  }

  // The command's value; a failed command fails the caller with its error.
  async invokeValue(name, args) {
    const answer = await this.invoke(name, args);
    if (!answer.ok) throw new Error(`${name}: ${JSON.stringify(answer.error)}`);
    return answer.value;
  }

  // Presses each key in turn through WebDriver's key actions; a list presses its keys together (a
  // modifier first). Keys are named as in KEYS, or given as the character they type.
  async press(...keys) {
    for (const key of keys) {
      const chord = (Array.isArray(key) ? key : [key]).map((k) => KEYS[k] ?? k);
      await this.cmd("POST", "/actions", {
        actions: [{ type: "key", id: "keyboard", actions: [
          ...chord.map((value) => ({ type: "keyDown", value })),
          ...chord.toReversed().map((value) => ({ type: "keyUp", value })),
        ] }],
      });
    }
    await this.cmd("DELETE", "/actions");
  }

  async waitFor(script, { timeoutMs = 15000, args = [] } = {}) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      // While a page is being replaced, a script can fail with the old one's context gone:
      // that is a not-yet, not an answer.
      let failure;
      try {
        const value = await this.exec(script, args);
        if (value) return value;
      } catch (error) {
        failure = error;
      }
      if (Date.now() > deadline) throw new Error(`timed out waiting for: ${script}${failure ? ` (${failure.message})` : ""}`);
      await sleep(50);
    }
  }

  // The id of the first element at `xpath` once the page shows it.
  async find(xpath, timeoutMs = 15000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      try {
        const found = await this.cmd("POST", "/element", { using: "xpath", value: xpath });
        if (await this.cmd("GET", `/element/${found[ELEMENT]}/displayed`)) return found[ELEMENT];
      } catch (error) {
        if (Date.now() > deadline) throw error;
      }
      if (Date.now() > deadline) throw new Error(`not shown: ${xpath}`);
      await sleep(50);
    }
  }

  // A real pointer click at the element's centre, scrolled to the middle of its view first as a
  // user would (WebDriver's own scrolling can leave it under the player bar); retried while a view
  // transition still covers it.
  async click(xpath) {
    const deadline = Date.now() + 15000;
    for (;;) {
      try {
        const id = await this.find(xpath);
        await this.exec(`arguments[0].scrollIntoView({ block: "center" });`, [{ [ELEMENT]: id }]);
        await this.cmd("POST", `/element/${id}/click`, {});
        return;
      } catch (error) {
        if (Date.now() > deadline || !/not interactable|intercepted|stale/.test(error.message)) throw error;
        await sleep(50);
      }
    }
  }

  // Types into a field as a user does: all of it selected first, so the typing replaces it.
  async type(xpath, text) {
    const id = await this.find(xpath);
    await this.exec(`arguments[0].focus(); arguments[0].select();`, [{ [ELEMENT]: id }]);
    await this.cmd("POST", `/element/${id}/value`, { text });
  }

  // The rendered text of the first element at `xpath`, trimmed, read in the page (WebDriver's own
  // element text counts the one-line, ellipsis-clipped titles of the player bar as not shown).
  text(xpath) {
    return this.exec(
      `const e = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
       return e ? e.innerText.trim() : null;`,
      [xpath],
    );
  }

  async waitForText(xpath, accept, what, timeoutMs = 15000) {
    let last;
    for (const deadline = Date.now() + timeoutMs; Date.now() < deadline; ) {
      last = await this.text(xpath);
      if (last !== null && accept(last)) return last;
      await sleep(50);
    }
    throw new Error(`${what}: still "${last}"`);
  }

  url() {
    return this.cmd("GET", "/url");
  }

  // From now on the page keeps every command it sends to the back end, as {name, args}, in the
  // order sent (read with `commands()`); a reload forgets them. The test build's bridge shows its
  // calls and answers to an observer (`observe`), so nothing of the page is replaced.
  recordCommands() {
    return this.exec(`window.__commands = [];
      if (!window.__commandsObserved) {
        window.__vevozodid.observe((e) => { if (e.call) window.__commands.push({ name: e.call.name, args: e.call.args }); });
        window.__commandsObserved = true;
      }
      return true;`);
  }

  commands() {
    return this.exec(`return window.__commands;`);
  }

  // From now on the page keeps the answers the back end gives to the command `name`, in the order
  // the page takes them, read with answersOf(name): each the command's value, or {error} for a
  // failure. A reload forgets them. The bridge's observer sees every answer it takes, however it
  // came (in the reply to the call's message, or later by the shell's script).
  keepAnswers(name) {
    return this.exec(
      `window.__answers = window.__answers || {};
       window.__answers[arguments[0]] = [];
       if (!window.__answersKept) {
         window.__vevozodid.observe((e) => {
           const kept = e.answer && window.__answers[e.answer.name];
           if (kept) kept.push(e.answer.ok ? e.answer.value : { error: e.answer.value });
         });
         window.__answersKept = true;
       }
       return true;`,
      [name],
    );
  }

  answersOf(name) {
    return this.exec(`return window.__answers[arguments[0]];`, [name]);
  }

  // The driver's screenshot waits for the page's next paint, and a page painted without
  // compositing (a machine with no GPU) that holds still never paints again: a one-pixel,
  // all-but-transparent mark in a corner keeps changing until the picture is taken.
  async screenshot() {
    await this.exec(`const mark = document.createElement("div");
      mark.id = "webdriver-paint-mark";
      mark.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;z-index:2147483647";
      document.documentElement.append(mark);
      let on = false;
      window.__webdriverPaintMark = setInterval(() => {
        on = !on;
        mark.style.backgroundColor = on ? "rgba(0, 0, 0, 0.004)" : "transparent";
      }, 50);`);
    try {
      return Buffer.from(await this.cmd("GET", "/screenshot"), "base64");
    } finally {
      await this.exec(`clearInterval(window.__webdriverPaintMark);
                       document.getElementById("webdriver-paint-mark")?.remove();`).catch(() => {});
    }
  }

  // Whether this session drives a build of the program rather than the benches' minimal window.
  isProgram() {
    const minimal = process.env.VZ_MINIMAL_WINDOW;
    if (!minimal || !this.binary) return true;
    try {
      return realpathSync(this.binary) !== realpathSync(minimal);
    } catch {
      return this.binary !== minimal;
    }
  }

  // The program's process: the driver's child, or the one started here.
  programPid() {
    return this.program ? this.program.pid : Number(childPids(this.driver.pid)[0]);
  }

  // Ends the session and the program. One process of the program runs per session bus and home, so
  // this waits until the program is gone and its bus name free: the next start is a first start.
  async quit() {
    const program = this.programPid();
    // Only the program promises to start no rasteriser; a reference window driven beside it may.
    const rasterisers = program && this.isProgram() ? rasteriserThreads(program) : 0;
    try {
      await this.cmd("DELETE", "");
    } catch {
      // the program may already be gone
    }
    this.driver.kill();
    await new Promise((resolve) => (this.driver.exitCode !== null ? resolve() : this.driver.once("exit", resolve)));
    if (this.program && this.program.exitCode === null) this.program.kill();
    if (!program) return;
    await waitUntil(() => hasEnded(program), `the program (pid ${program}) to end`);
    await waitUntil(() => appNameOwner(this.env) !== program, "the program's bus name to be released");
    // Without a GPU nothing draws with the software rasteriser, whatever the start's environment.
    if (rasterisers > 0) throw new Error(`the program (pid ${program}) ran ${rasterisers} software rasteriser threads`);
  }
}

// The software rasteriser's threads in `pid`; none are counted on a machine with a GPU render node,
// where the window may draw with it.
function rasteriserThreads(pid) {
  let dri = [];
  try {
    dri = readdirSync("/dev/dri");
  } catch {
    // no render nodes at all
  }
  if (dri.some((name) => name.startsWith("renderD"))) return 0;
  try {
    return readdirSync(`/proc/${pid}/task`).filter((id) => {
      try {
        return readFileSync(`/proc/${pid}/task/${id}/comm`, "utf8").startsWith("llvmpipe");
      } catch {
        return false;  // the thread has ended
      }
    }).length;
  } catch {
    return 0;  // the program has ended
  }
}

// A process that is gone, or a zombie (its files, locks and bus connection already closed).
// A process whose main thread has exited reads as a zombie while its other threads are still
// ending, and they hold its files (the data folder's lock among them) until the last one is gone.
function hasEnded(pid) {
  try {
    const status = readFileSync(`/proc/${pid}/status`, "utf8");
    return /^State:\s+Z/m.test(status) && /^Threads:\s+[01]$/m.test(status);
  } catch {
    return true;
  }
}

// The process that owns the program's application name on the session bus of `env`; null when
// none does or that bus cannot be reached.
function appNameOwner(env) {
  try {
    const answer = execFileSync("dbus-send", ["--session", "--print-reply=literal", "--dest=org.freedesktop.DBus", "/",
      "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:com.daskora.vevozodid.desktop"],
      { env, encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
    return Number(answer.trim().split(/\s+/).pop());
  } catch {
    return null;
  }
}

// Home and XDG folders of their own under the run's temporary folder, as `env` for a program start
// that must meet no earlier start's files: a first start.
export function freshHome(name) {
  const root = join(process.env.VZ_E2E_TMP, name);
  const env = { HOME: join(root, "home"), XDG_CONFIG_HOME: join(root, "config"), XDG_CACHE_HOME: join(root, "cache"),
    XDG_DATA_HOME: join(root, "data"), XDG_STATE_HOME: join(root, "state") };
  for (const dir of Object.values(env)) mkdirSync(dir, { recursive: true });
  return env;
}

// XPath pieces for the main window: one whole class name (not a prefix of another), a rail item
// by its label, an element of the player bar by class, a Local Files row by its title.
export const cls = (name) => `contains(concat(" ", normalize-space(@class), " "), " ${name} ")`;
export const rail = (label) => `//nav[${cls("rail")}]//button[@data-view][.//span[normalize-space()="${label}"]]`;
export const inBar = (name) => `//footer[${cls("player-bar")}]//*[${cls(name)}]`;
export const row = (title) => `//button[${cls("file-row")}][.//span[normalize-space()="${title}"]]`;

// WebKitWebDriver on a free port, once it answers; the log of what it starts (its standard error).
async function startDriver(env, timeoutMs) {
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
    stdio: ["ignore", "inherit", "pipe"],
    env: { ...process.env, ...env },
  });
  // The program's standard error (its log) reaches us through the driver's.
  const log = { text: "" };
  driver.stderr.on("data", (chunk) => {
    log.text += chunk;
    process.stderr.write(chunk);
  });
  const base = `http://127.0.0.1:${port}`;
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      const status = await fetch(`${base}/status`);
      if (status.ok) break;
    } catch {
      // not listening yet
    }
    if (Date.now() > deadline) throw new Error("WebKitWebDriver did not start");
    await sleep(50);
  }
  return { driver, base, log };
}

async function request(base, method, path, body, signal) {
  const response = await fetch(base + path, {
    method,
    headers: body ? { "content-type": "application/json" } : {},
    body: body ? JSON.stringify(body) : undefined,
    signal,
  });
  const answer = await response.json();
  if (!response.ok) throw new Error(`${method} ${path}: ${answer.value?.error}: ${answer.value?.message}`);
  return answer.value;
}

const childPids = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/task/${pid}/children`, "utf8").trim().split(/\s+/).filter(Boolean);
  } catch {
    return [];
  }
};

// The driver waits for ever on a program that ended before its session opened (no display, a
// failed start-up): watch the program, its child, and give up with its log once it is gone.
async function openSession(base, capabilities, driver, log) {
  const stop = new AbortController();
  const asked = Date.now();
  let started = false;
  let ended = false;
  // A program that fails at once can come and go between two looks: none seen for a while is gone.
  const watch = setInterval(() => {
    if (childPids(driver.pid).length) started = true;
    else if (started || driver.exitCode !== null || Date.now() - asked > 10000) {
      ended = true;
      stop.abort();
    }
  }, 100);
  try {
    return await request(base, "POST", "/session", capabilities, stop.signal);
  } catch (error) {
    driver.kill();
    if (ended) throw new Error(`the program ended before its session opened; its log:\n${log().slice(-4000)}`);
    throw error;
  } finally {
    clearInterval(watch);
  }
}

// The process and every process below it (the program's web processes).
export function processTree(pid) {
  const all = [pid];
  for (const task of readdirSync(`/proc/${pid}/task`)) {
    let children = "";
    try {
      children = readFileSync(`/proc/${pid}/task/${task}/children`, "utf8").trim();
    } catch {
      continue;  // the thread ended
    }
    for (const child of children ? children.split(/\s+/) : []) all.push(...processTree(Number(child)));
  }
  return all;
}

// Seconds since the epoch at which a process started, from /proc.
export function processStartEpochMs(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  const startTicks = Number(fields[19]);
  const btime = Number(/^btime (\d+)$/m.exec(readFileSync("/proc/stat", "utf8"))[1]);
  const ticksPerSecond = 100; // USER_HZ on Linux
  return (btime + startTicks / ticksPerSecond) * 1000;
}

// The program in VZ_BINARY started on the test configuration `config` (written to the suite's
// folder as `${name}-config.json`), once its page and bridge are there; `settle` waits for the
// first start's demo as well.
export async function startConfigured(name, config, { settle = true, ...options } = {}) {
  const path = `${process.env.VZ_E2E_TMP}/${name}-config.json`;
  writeFileSync(path, JSON.stringify(config));
  const session = await Session.start({ binary: process.env.VZ_BINARY, args: ["--test-config", path], ...options });
  await session.waitFor(`return document.readyState === "complete" && !!window.__vevozodid;`);
  if (settle) await settleDemo(session);
  return session;
}

// A first start opens the demo track by itself (where the build has one) and leaves it paused on
// Now Playing; waiting for that keeps it from racing what a suite plays or clicks first.
export async function settleDemo(session) {
  if (!(await session.invoke("cmd_demo_track")).ok) return;
  await session.waitFor(
    `return !!document.querySelector('.rail__item--active[data-view="nowplaying"]') &&
            document.querySelector(".play-button")?.getAttribute("aria-label") === "Play";`,
    { timeoutMs: 30000 },
  );
}
