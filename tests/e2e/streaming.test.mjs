// The streaming commands through the real window, against a fake streaming service on loopback
// that records every request: pairing, the saved session, radio, a stream address and logout.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { answer, startFakeService } from "./fake-service.mjs";
import { startConfigured } from "./webdriver.mjs";

const token = "eyJhbGciOiJIUzI1NiJ9.e2e.sig";
let seen;
let server;
let session;

before(async () => {
  server = await startFakeService((req, res) => {
    if (req.method === "POST" && req.url === "/api/desktop/pair") return answer(res, 200, { data: { code: "VZ-4821", expiresAt: "2030-01-01T00:00:00Z" } });
    if (req.url === "/api/desktop/pair/VZ-4821")
      return answer(res, 200, { data: { status: "paired", jwt: token, user_id: "user-1", expires_at: 4102444800 } });
    if (req.url.startsWith("/api/desktop/pair/")) return answer(res, 200, { data: { status: "pending" } });
    if (req.headers.authorization !== `Bearer ${token}`) return answer(res, 401, {});
    if (req.url.startsWith("/api/desktop/radio?"))
      return answer(res, 200, {
        data: [{ track_id: "t/1", title: "Song", artist: "Band", album: "LP", duration_seconds: 215, stream_url: "https://cdn.example/t1.mp3", age_rating: "E" }],
      });
    if (req.url === "/api/desktop/stream/t%2F1") return answer(res, 200, { data: { url: "https://cdn.example/t1.mp3" } });
  });
  seen = server.seen;
  session = await startConfigured("streaming", { service_origin: server.origin }, { settle: false });
});

after(async () => {
  await session?.quit();
  server?.close();
});

test("without a session the bearer commands answer AUTH_REQUIRED and send nothing", async () => {
  assert.deepEqual(await session.invoke("cmd_current_jwt"), { ok: true, value: null });
  assert.deepEqual(await session.invoke("cmd_random_radio", { genres: [], excludeExplicit: false }), {
    ok: false, error: "AUTH_REQUIRED", isError: false,
  });
  assert.deepEqual(await session.invoke("cmd_track_stream_url", { trackId: "t/1" }), { ok: false, error: "AUTH_REQUIRED", isError: false });
  assert.deepEqual(await session.invoke("cmd_auth_required"), { ok: true, value: false });
  assert.equal(seen.length, 0);
});

test("pairing completes and the token then answers, sealed in session.json", async () => {
  assert.deepEqual(await session.invoke("cmd_start_pair"), { ok: true, value: { code: "VZ-4821", expiresAt: "2030-01-01T00:00:00Z" } });
  assert.deepEqual(await session.invoke("cmd_authenticate", { pairingCode: "other code" }), {
    ok: true, value: { status: "pending", jwt: null, user_id: null, expires_at: null },
  });
  assert.deepEqual(await session.invoke("cmd_authenticate", { pairingCode: "VZ-4821" }), {
    ok: true, value: { status: "paired", jwt: token, user_id: "user-1", expires_at: 4102444800 },
  });
  assert.deepEqual(await session.invoke("cmd_current_jwt"), { ok: true, value: token });
  assert.deepEqual(seen.slice(0, 3).map((r) => [r.method, r.url, r.auth, r.agent]), [
    ["POST", "/api/desktop/pair", null, "VevoZodid/1.0"],
    ["GET", "/api/desktop/pair/other%20code", null, "VevoZodid/1.0"],
    ["GET", "/api/desktop/pair/VZ-4821", null, "VevoZodid/1.0"],
  ]);
  const file = readFileSync(`${process.env.HOME}/.vevozodid/session.json`, "utf8");
  assert.ok(!file.includes(token.split(".")[0]), file);
  assert.match(JSON.parse(file).jwt, /^vzp1:/);
});

test("radio and a stream address carry the token; logout forgets it and tells the service nothing", async () => {
  const radio = await session.invoke("cmd_random_radio", { genres: ["rock", "hip hop"], excludeExplicit: false });
  assert.equal(radio.ok, true, JSON.stringify(radio));
  assert.deepEqual(radio.value.map((t) => [t.track_id, t.duration_seconds, t.artwork_url]), [["t/1", 215, null]]);
  assert.deepEqual(await session.invoke("cmd_track_stream_url", { trackId: "t/1" }), { ok: true, value: "https://cdn.example/t1.mp3" });
  assert.deepEqual(seen.slice(3).map((r) => [r.url, r.auth]), [
    ["/api/desktop/radio?genres=rock%2Chip+hop&exclude_explicit=false&limit=50", `Bearer ${token}`],
    ["/api/desktop/stream/t%2F1", `Bearer ${token}`],
  ]);

  const before = seen.length;
  assert.deepEqual(await session.invoke("cmd_logout"), { ok: true, value: null });
  assert.equal(seen.length, before);
  assert.equal(existsSync(`${process.env.HOME}/.vevozodid/session.json`), false);
  assert.deepEqual(await session.invoke("cmd_current_jwt"), { ok: true, value: null });
  assert.deepEqual(await session.invoke("cmd_track_stream_url", { trackId: "t/1" }), { ok: false, error: "AUTH_REQUIRED", isError: false });
});
