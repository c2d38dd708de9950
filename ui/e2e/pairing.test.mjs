// The pairing overlay in Chromium with the fake bridge and a fake clock: the code display, the
// 2 s poll, renewal 1.5 s after expiry (the message stays until New code), raw errors, the
// outside page, and the paired hand-over.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { launch, openPage, shotPath } from "./harness.mjs";

const RESPONSES = {
  cmd_auth_required: { value: true },
  cmd_current_jwt: { value: null },
  cmd_random_radio: { error: "AUTH_REQUIRED" },
  cmd_start_pair: { value: { code: "ABCD1234XY", expiresAt: "2026-01-31T12:10:00Z" } },
  cmd_authenticate: { value: { status: "pending", jwt: null, user_id: null, expires_at: null } },
};

let env;
before(async () => (env = await launch()));
after(async () => env?.close());

const count = async (p, name) => (await p.names()).filter((n) => n === name).length;

test("polls every 2 s from the code's arrival, renews 1.5 s after expiry, and shows raw errors", async () => {
  const p = await openPage(env, "/index.html", { responses: RESPONSES, clock: true });
  const code = p.page.locator(".pairing__code");
  await code.getByText("ABCD-1234-XY", { exact: true }).waitFor();
  await p.page.getByText("vevozodid.app/me/devices").waitFor();
  await p.clearCalls();

  await p.page.clock.runFor(1999);
  assert.equal(await count(p, "cmd_authenticate"), 0);
  await p.page.clock.runFor(1);
  await p.page.clock.runFor(4000);
  assert.deepEqual((await p.calls()).filter((c) => c.name === "cmd_authenticate").map((c) => c.args), Array(3).fill({ pairingCode: "ABCD1234XY" }));

  // A failed poll shows its own text and the poll goes on with the same code.
  await p.respond("cmd_authenticate", { error: "pair failed: 500 Internal Server Error" });
  await p.page.clock.runFor(2000);
  await p.page.locator(".pairing__error").getByText("pair failed: 500 Internal Server Error", { exact: true }).waitFor();
  await p.respond("cmd_authenticate", { value: { status: "expired", jwt: null, user_id: null, expires_at: null } });
  await p.page.clock.runFor(2000);
  assert.equal(await count(p, "cmd_authenticate"), 5);

  // Expired: placeholder at once, the message, and one new request 1.5 s later.
  await code.getByText("————-————", { exact: true }).waitFor();
  await p.page.getByText("Code expired — generating a new one.").waitFor();
  await p.respond("cmd_start_pair", { value: { code: "WXYZ9876", expiresAt: "2026-01-31T12:20:00Z" } });
  await p.page.clock.runFor(1499);
  assert.equal(await count(p, "cmd_start_pair"), 0);
  await p.page.clock.runFor(1);
  await code.getByText("WXYZ-9876", { exact: true }).waitFor();
  assert.equal(await count(p, "cmd_start_pair"), 1);
  assert.equal(await count(p, "cmd_authenticate"), 5);
  // The message stays above the fresh code, also across its polls, until New code.
  await p.respond("cmd_authenticate", { value: { status: "pending", jwt: null, user_id: null, expires_at: null } });
  await p.page.clock.runFor(4000);
  assert.equal(await count(p, "cmd_authenticate"), 7);
  assert.equal(await p.page.locator(".pairing__error").innerText(), "Code expired — generating a new one.");
  await p.page.screenshot({ path: shotPath("pairing-dark") });
  await p.respond("cmd_start_pair", { value: { code: "NEWC0DE1", expiresAt: "2026-01-31T12:30:00Z" } });
  await p.page.getByRole("button", { name: "New code" }).click();
  await code.getByText("NEWC-0DE1", { exact: true }).waitFor();
  assert.equal(await p.page.locator(".pairing__error").count(), 0);

  await p.respond("cmd_start_pair", { error: "pair start failed: 503 Service Unavailable" });
  await p.page.getByRole("button", { name: "New code" }).click();
  await p.page.locator(".pairing__error").getByText("pair start failed: 503 Service Unavailable", { exact: true }).waitFor();
  await code.getByText("————-————", { exact: true }).waitFor();
  assert.equal(await count(p, "cmd_start_pair"), 3);
  await p.page.clock.runFor(6000);
  assert.equal(await count(p, "cmd_authenticate"), 7);
  assert.deepEqual(p.problems, []);
  await p.close();
});

test("open browser opens the pairing page outside without a referrer; paired removes the overlay", async () => {
  const p = await openPage(env, "/index.html", { responses: RESPONSES, clock: true });
  await p.page.locator(".pairing__code").getByText("ABCD-1234-XY").waitFor();
  await p.page.evaluate(() => {
    window.open = (...args) => {
      window.__opened = args;
      return null;
    };
  });
  await p.page.getByRole("button", { name: "Open browser" }).click();
  assert.deepEqual(await p.page.evaluate(() => window.__opened), ["https://vevozodid.app/me/devices", "_blank", "noopener,noreferrer"]);

  await p.clearCalls();
  await p.respond("cmd_authenticate", { value: { status: "paired", jwt: "jwt", user_id: "u", expires_at: 4102444800 } });
  await p.page.clock.runFor(2000);
  await p.page.locator(".pairing").waitFor({ state: "detached" });
  await p.page.clock.runFor(6000);
  assert.equal(await count(p, "cmd_authenticate"), 1);
  assert.deepEqual(p.problems, []);
  await p.close();
});

test("the overlay in the light theme, and never while no sign-in is required", async () => {
  const light = await openPage(env, "/index.html", { responses: RESPONSES, colorScheme: "light", storage: { "vevozodid.theme": "light" } });
  await light.page.locator(".pairing__code").getByText("ABCD-1234-XY").waitFor();
  await light.page.screenshot({ path: shotPath("pairing-light") });
  // The longest code stays inside its box and the box inside the window, down to the smallest window.
  for (const viewport of [{ width: 1280, height: 800 }, { width: 720, height: 480 }]) {
    await light.page.setViewportSize(viewport);
    const { text, box } = await light.page.locator(".pairing__code").evaluate((e) => {
      const range = document.createRange();
      range.selectNodeContents(e);
      const rect = (r) => ({ left: r.left, right: r.right });
      return { text: rect(range.getBoundingClientRect()), box: rect(e.getBoundingClientRect()) };
    });
    assert.ok(box.left <= text.left && text.right <= box.right && box.left >= 0 && box.right <= viewport.width, JSON.stringify({ viewport, text, box }));
  }
  await light.close();

  const p = await openPage(env, "/index.html", { responses: { ...RESPONSES, cmd_auth_required: { value: false } } });
  await p.page.locator(".error-box").getByText("AUTH_REQUIRED").waitFor();
  assert.equal(await p.page.locator(".pairing").count(), 0);
  assert.equal(await count(p, "cmd_start_pair"), 0);
  await p.close();
});
