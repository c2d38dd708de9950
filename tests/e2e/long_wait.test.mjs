// Calls that wait longer than the engine keeps an idle page's context, one after another, with the
// page otherwise idle: every outside host is a loopback server that answers each request only
// after 35 s. Each call is started and read back by plain script calls, as a view does, and the
// program must answer every one and live on.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { startConfigured } from "./webdriver.mjs";

const kHoldMs = 35_000;
let server;
let session;
let pid;
const held = new Set();

// Every request is answered late: a JSON-RPC result for the chain, the service's own shapes else.
function answerLate(req, res) {
  let body = "";
  req.on("data", (piece) => (body += piece));
  const timer = setTimeout(() => {
    held.delete(timer);
    if (res.destroyed) return;
    let reply = { data: { code: "VZ-LATE", expiresAt: "2030-01-01T00:00:00Z" } };
    if (req.method === "POST" && body.includes('"jsonrpc"')) {
      const calls = JSON.parse(body);
      const one = (c) => ({ jsonrpc: "2.0", id: c.id, result: "0x0" });
      reply = Array.isArray(calls) ? calls.map(one) : one(calls);
    } else if (req.url.startsWith("/api/get")) {
      reply = { id: 1, trackName: "t", artistName: "a", syncedLyrics: "[00:01.00]late", plainLyrics: "late" };
    }
    res.writeHead(200, { "content-type": "application/json" });
    res.end(JSON.stringify(reply));
  }, kHoldMs);
  held.add(timer);
}

const alive = () => {
  try {
    return !/^State:\s+Z/m.test(readFileSync(`/proc/${pid}/status`, "utf8"));
  } catch {
    return false;
  }
};

// Starts the call from one script and reads its outcome from later ones, polling with a deadline.
async function callAndWait(name, args) {
  const slot = `__longWait${Math.random().toString(36).slice(2)}`;
  await session.exec(
    `window[arguments[2]] = null;
     window.__vevozodid.invoke(arguments[0], arguments[1]).then(
       (value) => { window[arguments[2]] = { ok: true, value }; },
       (error) => { window[arguments[2]] = { ok: false, error: String(error) }; });`,
    [name, args, slot],
  );
  const started = Date.now();
  const deadline = started + 120_000;
  for (;;) {
    assert.ok(alive(), `the program died while ${name} waited`);
    const outcome = await session.exec(`return window[arguments[0]];`, [slot]);
    if (outcome) return { outcome, waitedMs: Date.now() - started };
    assert.ok(Date.now() < deadline, `${name} never answered`);
    await new Promise((resolve) => setTimeout(resolve, 2000));
  }
}

before(async () => {
  server = createServer(answerLate);
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  session = await startConfigured(
    "long-wait",
    { service_origin: origin, lyrics_origin: origin, explorer_origin: origin, rpc: { amoy: origin, polygon: origin } },
    { settle: false },
  );
  pid = session.programPid();
});

after(async () => {
  for (const timer of held) clearTimeout(timer);
  await session?.quit();
  server?.closeAllConnections?.();
  server?.close();
});

test("two balance calls in a row, each held past the chain's time limit, are answered and the program lives", async () => {
  assert.equal((await session.invoke("cmd_wallet_create", { name: "W", password: "long-wait-1" })).ok, true);
  for (const round of [1, 2]) {
    const { outcome, waitedMs } = await callAndWait("cmd_wallet_balances", {});
    assert.ok(waitedMs >= 25_000, `round ${round} answered after only ${waitedMs} ms`);
    assert.equal(typeof outcome.ok, "boolean", `round ${round}: ${JSON.stringify(outcome)}`);
    await session.waitFor(`return true;`);
    assert.ok(alive(), `the program died after answer ${round}`);
  }
});

test("a lyrics lookup held 35 s and then a pairing start are answered and the program lives", async () => {
  const lyrics = await callAndWait("cmd_fetch_synced_lyrics", { title: "t", artist: "a", album: null, durationSeconds: 1 });
  assert.ok(lyrics.waitedMs >= 30_000, `lyrics answered after only ${lyrics.waitedMs} ms`);
  assert.equal(typeof lyrics.outcome.ok, "boolean", JSON.stringify(lyrics.outcome));
  const pair = await callAndWait("cmd_start_pair", {});
  assert.ok(pair.waitedMs >= 10_000, `pairing answered after only ${pair.waitedMs} ms`);
  assert.equal(typeof pair.outcome.ok, "boolean", JSON.stringify(pair.outcome));
  await session.waitFor(`return true;`);
  assert.ok(alive(), "the program died after the pairing answer");
});
