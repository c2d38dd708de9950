// The tray: without a tray host the program logs one error line and goes on; with a (fake) host
// on the private session bus the item registers with its id, tooltip, image and menu, menu
// choices reach the page as events, a primary click shows "main", and "Quit" ends with status 0.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { createInterface } from "node:readline";
import { setTimeout as sleep } from "node:timers/promises";
import { Session } from "./webdriver.mjs";

const binary = process.env.VZ_BINARY;

function startHost() {
  const host = spawn(process.env.VZ_TRAY_HOST, [], { stdio: ["pipe", "pipe", "inherit"] });
  const lines = [];
  const waiters = [];
  createInterface({ input: host.stdout }).on("line", (line) => {
    lines.push(JSON.parse(line));
    waiters.splice(0).forEach((w) => w());
  });
  host.next = async () => {
    while (!lines.length) await new Promise((resolve) => waiters.push(resolve));
    return lines.shift();
  };
  host.send = (command) => host.stdin.write(command + "\n");
  return host;
}

async function openSession() {
  const session = await Session.start({ binary });
  await session.waitFor(`return document.readyState === "complete" && !!window.__vevozodid;`);
  return session;
}

test("without a tray host: one error line, and the window works", async () => {
  const session = await openSession();
  try {
    assert.deepEqual(await session.invoke("cmd_auth_required"), { ok: true, value: false });
    const lines = session.log.split("\n").filter((l) => l.includes("tray install failed: "));
    assert.equal(lines.length, 1);
    assert.match(lines[0], / error zururezev_uzezud: tray install failed: /);
  } finally {
    await session.quit();
  }
});

test("with a tray host: the item, its menu, events to the page and a primary click", async () => {
  const host = startHost();
  assert.deepEqual(await host.next(), { ready: true });
  const session = await openSession();
  try {
    const item = await host.next();
    assert.equal(item.id, "main-tray");
    assert.equal(item.tooltip, "VevoZodid");
    assert.deepEqual(item.pixmap_size, [32, 32]);
    assert.deepEqual(item.menu, [
      "\u25B6  Play", "\u23F8  Pause", "---", "\u23EE  Previous", "\u23ED  Next", "---",
      "\u{1F4FB}  Start Radio", "Toggle mini-widget", "---", "Open VevoZodid", "---", "Quit",
    ]);
    assert.ok(!session.log.includes("tray install failed"));

    await session.execAsync(
      `const done = arguments[arguments.length - 1];
       window.trayEvents = [];
       const b = window.__vevozodid;
       Promise.all(["tray:next", "tray:play"].map((n) => b.listen(n, (e) => window.trayEvents.push(e))))
         .then(() => done());`,
    );
    host.send("click \u23ED  Next");
    const events = await session.waitFor(`return window.trayEvents.length ? window.trayEvents : null;`);
    assert.equal(events.length, 1);
    assert.equal(events[0].event, "tray:next");
    assert.equal(events[0].payload, null);

    const [main] = execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^VevoZodid$"], { encoding: "utf8" })
      .trim()
      .split("\n");
    execFileSync("xdotool", ["windowunmap", "--sync", main]);
    assert.match(execFileSync("xwininfo", ["-id", main], { encoding: "utf8" }), /Map State: IsUnMapped/);
    host.send("activate");
    for (let i = 0; i < 100; i++) {
      if (execFileSync("xwininfo", ["-id", main], { encoding: "utf8" }).includes("IsViewable")) break;
      await sleep(50);
    }
    assert.match(execFileSync("xwininfo", ["-id", main], { encoding: "utf8" }), /Map State: IsViewable/);
  } finally {
    await session.quit();
    host.kill();
  }
});

test("Quit ends the program with status 0", async () => {
  const host = startHost();
  assert.deepEqual(await host.next(), { ready: true });
  const program = spawn(binary, [], { stdio: ["ignore", "inherit", "inherit"] });
  const exited = new Promise((resolve) => program.once("exit", (code, signal) => resolve({ code, signal })));
  try {
    await host.next();  // the item registered
    host.send("click Quit");
    assert.deepEqual(await exited, { code: 0, signal: null });
  } finally {
    program.kill();
    host.kill();
  }
});
