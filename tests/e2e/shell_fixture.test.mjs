// The GTK shell on its own, hosting a fixture program: bridge answers and errors, events,
// permission refusals, navigation rules and the served pages.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { Session } from "./webdriver.mjs";

const binary = process.env.VZ_FIXTURE;
let session;

before(async () => {
  session = await Session.start({ binary });
  await session.waitFor(`return document.readyState === "complete" && !!window.__vevozodid;`);
});

after(async () => {
  await session?.quit();
});

test("the page is served from the application origin with its script", async () => {
  assert.equal(await session.url(), "vevozodid://localhost/index.html");
  assert.equal(await session.exec(`return location.origin;`), "vevozodid://localhost");
  await session.waitFor(`return document.getElementById("note").dataset.script === "ran";`);
});

test("commands answer values and raw error values", async () => {
  const args = { a: 1, b: [true, null, "x"], c: { d: "é" } };
  assert.deepEqual(await session.invoke("cmd_echo", args), { ok: true, value: args });
  assert.deepEqual(await session.invoke("cmd_fail"), { ok: false, error: "CANCELLED", isError: false });
  assert.deepEqual(await session.invoke("cmd_slow", { ms: 30 }), { ok: true, value: "slow done" });
  assert.deepEqual(await session.invoke("cmd_drop"), {
    ok: false, error: "command ended without an answer", isError: false,
  });
  assert.deepEqual(await session.invoke("cmd_broken"), {
    ok: false, error: "command ended without an answer", isError: false,
  });
  assert.deepEqual(await session.invoke("cmd_nope"), { ok: false, error: "Command cmd_nope not found", isError: false });
  assert.deepEqual(await session.invoke("CMD_ECHO"), { ok: false, error: "Command CMD_ECHO not found", isError: false });
});

test("task answers arriving out of order reach their own calls", async () => {
  const answers = await session.execAsync(
    `const done = arguments[arguments.length - 1];
     const b = window.__vevozodid;
     Promise.all([b.invoke("cmd_slow", { ms: 200 }), b.invoke("cmd_echo", { n: 1 }), b.invoke("cmd_slow", { ms: 10 })])
       .then(done, (e) => done({ failed: e }));`,
  );
  assert.deepEqual(answers, ["slow done", { n: 1 }, "slow done"]);
});

test("shell operations outside the grants are refused by name", async () => {
  assert.deepEqual(await session.invoke("shell:window|set_title", { title: "x" }), {
    ok: false, error: "Command shell:window|set_title not allowed by ACL", isError: false,
  });
  assert.equal(await session.exec(`return document.title;`), "Fixture");
});

test("events reach listening pages with payload null, and stop after unlisten", async () => {
  await session.execAsync(
    `const done = arguments[arguments.length - 1];
     window.received = [];
     window.__vevozodid.listen("tray:next", (e) => window.received.push(e)).then((u) => { window.stop = u; done(); });`,
  );
  assert.deepEqual(await session.invoke("cmd_emit", { event: "tray:next" }), { ok: true, value: null });
  assert.deepEqual(await session.invoke("cmd_emit", { event: "tray:play" }), { ok: true, value: null });
  const received = await session.waitFor(`return window.received.length ? window.received : null;`);
  assert.equal(received.length, 1);
  assert.equal(received[0].event, "tray:next");
  assert.equal(received[0].payload, null);
  await session.execAsync(`const done = arguments[arguments.length - 1]; window.stop().then(done);`);
  await session.invoke("cmd_emit", { event: "tray:next" });
  await sleep(200);
  assert.equal(await session.exec(`return window.received.length;`), 1);
});

test("the page cannot replace the bridge", async () => {
  const kept = await session.exec(
    `try { window.__vevozodid = null; } catch (e) {}
     try { window.__vevozodid.invoke = null; } catch (e) {}
     return typeof window.__vevozodid.invoke;`,
  );
  assert.equal(kept, "function");
});

test("a navigation to another origin does not happen", async () => {
  let hits = 0;
  const server = createServer((req, res) => {
    hits++;
    res.end("<p>outside</p>");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const target = `http://127.0.0.1:${server.address().port}/`;
  try {
    await session.exec(`location.href = arguments[0];`, [target]);
    await sleep(700);
    await session.exec(`const a = document.createElement("a"); a.href = arguments[0]; a.id = "out";
                        a.textContent = "out"; document.body.append(a);`, [target]);
    const link = await session.cmd("POST", "/element", { using: "css selector", value: "#out" });
    await session.cmd("POST", `/element/${Object.values(link)[0]}/click`, {});
    await sleep(700);
    assert.equal(hits, 0);
    assert.equal(await session.url(), "vevozodid://localhost/index.html");
    assert.equal(await session.exec(`return document.getElementById("title").textContent;`), "Shell fixture");
  } finally {
    server.close();
  }
});

test("window.open of an https page opens the user's browser, not a window", async () => {
  const log = process.env.VZ_BROWSER_LOG;
  await session.exec(
    `const b = document.createElement("button"); b.id = "ext"; b.textContent = "open";
     b.onclick = () => { window.openResult = window.open("https://pairing.example.test/pair?code=1"); };
     document.body.append(b);`,
  );
  const button = await session.cmd("POST", "/element", { using: "css selector", value: "#ext" });
  await session.cmd("POST", `/element/${Object.values(button)[0]}/click`, {});
  // The stand-in browser appends its line when it runs: wait for the line, not the file.
  const opened = () => (existsSync(log) ? readFileSync(log, "utf8").trim() : "");
  for (const deadline = Date.now() + 10000; !opened() && Date.now() < deadline; ) await sleep(50);
  assert.equal(opened(), "https://pairing.example.test/pair?code=1");
  assert.equal(await session.exec(`return window.openResult;`), null);
  const handles = await session.cmd("GET", "/window/handles");
  assert.equal(handles.length, 1);
});

test("a page's inline script does not run under its policy", async () => {
  await session.exec(`location.href = "/inline.html";`);
  await session.waitFor(`return document.getElementById("x") !== null && document.readyState === "complete";`);
  assert.equal(await session.exec(`return document.body.dataset.inline ?? "blocked";`), "blocked");
  await session.exec(`location.href = "/index.html";`);
  await session.waitFor(`return document.readyState === "complete" && !!document.getElementById("title");`);
});

test("local storage persists in the shell's per-user folder across a restart", async () => {
  await session.exec(`localStorage.setItem("vevozodid.test", "kept");`);
  await session.quit();
  const folder = `${process.env.XDG_CONFIG_HOME}/com.daskora.vevozodid.desktop/webkit`;
  assert.ok(existsSync(folder), `${folder} exists`);
  session = await Session.start({ binary });
  await session.waitFor(`return document.readyState === "complete" && !!window.__vevozodid;`);
  assert.equal(await session.exec(`return localStorage.getItem("vevozodid.test");`), "kept");
});

test("a screenshot of the window", async () => {
  const png = await session.screenshot();
  assert.equal(png.subarray(1, 4).toString(), "PNG");
  writeFileSync(`${process.env.VZ_E2E_OUT}/shell-fixture.png`, png);
});
