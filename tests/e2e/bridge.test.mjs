// Who may call through the page bridge, in the real window: the page's top frame through its
// bridge object, and nothing else of the page. Every frame of a page sees the shell's message
// handler; a sandboxed frame (origin "null") and a script that posts to the handler itself must
// get no answer but the refusal, across a reload too.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { Session } from "./webdriver.mjs";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
let session;

before(async () => {
  session = await Session.start({ binary: process.env.VZ_BINARY });
  await session.waitFor(`return document.readyState === "complete" && !!window.__vevozodid;`);
});

after(async () => {
  await session?.quit();
});

// Posts `message` (a text or, with `json`, the call object as JSON) straight to the shell's handler
// of the frame the session is in, and answers what came back, or the failure.
const postDirectly = (message) =>
  session.execAsync(
    `const done = arguments[arguments.length - 1];
     const handler = window.webkit?.messageHandlers?.vevozodid;
     if (!handler) return done({ noHandler: true });
     handler.postMessage(arguments[0]).then((text) => done({ text }), (e) => done({ failed: String(e) }));`,
    [message],
  );

const call = (name) => JSON.stringify({ name, args: {} });
const refusal = (name) => ({ text: JSON.stringify({ ok: false, error: `Command ${name} not allowed by ACL` }) });

async function inSandboxedFrame(body) {
  const frame = await session.exec(
    `const f = document.createElement("iframe");
     f.id = "bridge-probe";
     f.setAttribute("sandbox", "allow-scripts");
     document.body.append(f);
     return f;`,
  );
  try {
    await session.cmd("POST", "/frame", { id: { [ELEMENT]: frame[ELEMENT] } });
    await body();
  } finally {
    await session.cmd("POST", "/frame", { id: null });
    await session.exec(`document.getElementById("bridge-probe")?.remove();`);
  }
}

test("a sandboxed frame reaches the handler but no command, and cannot claim the page", async () => {
  await inSandboxedFrame(async () => {
    assert.equal(await session.exec(`return self.origin;`), "null");
    assert.equal(await session.exec(`return typeof window.__vevozodid;`), "undefined");
    for (const name of ["cmd_wallet_status", "cmd_app_info", "shell:event|listen"])
      assert.deepEqual(await postDirectly(call(name)), refusal(name), name);
    // Whatever it claims to be, including the form of a page's first message.
    for (const text of ["0".repeat(32), "0".repeat(32) + call("cmd_app_info"), "x", ""]) {
      const answer = await postDirectly(text);
      assert.ok(!answer.text?.includes('"ok":true'), `${JSON.stringify(text)} → ${JSON.stringify(answer)}`);
    }
  });
  // The page itself still calls.
  assert.equal((await session.invoke("cmd_auth_required")).value, false);
});

test("the top frame's own scripts reach commands only through the bridge, before and after a reload", async () => {
  for (let load = 0; load < 2; load++) {
    assert.deepEqual(await postDirectly(call("cmd_wallet_status")), refusal("cmd_wallet_status"));
    const answer = await session.invoke("cmd_app_info");
    assert.equal(answer.ok, true, JSON.stringify(answer));
    assert.equal(answer.value.app_version, "0.1.0");
    if (load === 0) {
      await session.exec(`window.__beforeReload = true; location.reload();`);
      await session.waitFor(`return document.readyState === "complete" && !window.__beforeReload && !!window.__vevozodid;`);
    }
  }
});

// A call of 200 000 members, from the page (with its key) and from a sandboxed frame (without):
// both are refused by the message's bounds, well within a generous deadline (reading such a call
// used to hold the window for half a minute), and the page goes on calling.
test("a call past the message bounds is refused at once, keyed or not, and the page goes on calling", async () => {
  const bounds = "bridge message too large: more than 100000 values";
  const huge = `const args = {}; for (let i = 0; i < 200000; i++) args["k" + i] = i;`;
  const keyed = await session.execAsync(
    `const done = arguments[arguments.length - 1];
     ${huge}
     const started = performance.now();
     window.__vevozodid.invoke("cmd_app_info", args).then(
       () => done({ ok: true }), (error) => done({ ok: false, error, ms: performance.now() - started }));`,
  );
  assert.deepEqual({ ok: keyed.ok, error: keyed.error }, { ok: false, error: bounds });
  assert.ok(keyed.ms < 10000, `answered after ${keyed.ms} ms`);
  await inSandboxedFrame(async () => {
    const unkeyed = await session.execAsync(
      `const done = arguments[arguments.length - 1];
       ${huge}
       const started = performance.now();
       window.webkit.messageHandlers.vevozodid.postMessage(JSON.stringify({ name: "cmd_app_info", args })).then(
         (text) => done({ text, ms: performance.now() - started }), (e) => done({ failed: String(e) }));`,
    );
    assert.equal(unkeyed.text, JSON.stringify({ ok: false, error: bounds }));
    assert.ok(unkeyed.ms < 10000, `refused after ${unkeyed.ms} ms`);
  });
  const answer = await session.invoke("cmd_app_info");
  assert.equal(answer.ok, true, JSON.stringify(answer));
});
