// The streaming screens in the real window against the fake service: a pairing whose first code
// expires (the message goes once the new code arrives), then Radio, whose selected chip names the
// rows on screen after a failed fetch.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { answer, startFakeService } from "./fake-service.mjs";
import { freshHome, startConfigured } from "./webdriver.mjs";

const out = process.env.VZ_E2E_OUT;
const codes = ["FIRST123", "SECOND45"];
let paired = false;
let service;
let session;

const shot = async (name) => writeFileSync(`${out}/${name}.png`, await session.screenshot());

before(async () => {
  service = await startFakeService((req, res) => {
    const [path, query = ""] = req.url.split("?");
    if (req.method === "POST" && path === "/api/desktop/pair")
      return answer(res, 200, { data: { code: codes.shift() ?? "SECOND45", expiresAt: "2030-01-01T00:00:00Z" } });
    if (path === "/api/desktop/pair/FIRST123") return answer(res, 200, { data: { status: "expired" } });
    if (path === "/api/desktop/pair/SECOND45")
      return answer(res, 200, { data: paired ? { status: "paired", jwt: "UI-TOKEN", user_id: "user-1", expires_at: 4102444800 } : { status: "pending" } });
    if (path === "/api/desktop/radio") {
      const genre = new URLSearchParams(query).get("genres");
      if (genre === "jazz") return answer(res, 503, {});
      const row = (n) => ({ track_id: `${genre}-${n}`, title: `${genre || "all"} song ${n}`, artist: "Ada Brisk", album: "Field Notes",
        duration_seconds: 8, stream_url: `${service.origin}/audio/${n}.wav`, artwork_url: null, age_rating: "E" });
      return answer(res, 200, { data: [row(1), row(2)] });
    }
  });
  session = await startConfigured("streaming-ui", { service_origin: service.origin, auth_required: true },
    { settle: false, env: freshHome("streaming-ui") });
});

after(async () => {
  await session?.quit();
  service?.close();
});

test("after a code expires the new code shows under the expiry message; pairing then closes the overlay", async () => {
  await session.waitForText(`//*[contains(@class, "pairing__code")]`, (t) => t === "FIRS-T123", "the first code");
  await session.waitForText(`//*[contains(@class, "pairing__error")]`, (t) => t === "Code expired — generating a new one.", "the expiry message");
  await shot("pairing-expired");
  await session.waitForText(`//*[contains(@class, "pairing__code")]`, (t) => t === "SECO-ND45", "the new code", 10000);
  // The message stays above the fresh code until "New code" is pressed.
  assert.equal(await session.exec(`return document.querySelector(".pairing__error")?.textContent ?? null;`), "Code expired — generating a new one.");
  await shot("pairing-new-code");
  paired = true;
  await session.waitFor(`return !document.querySelector(".pairing");`, { timeoutMs: 10000 });
});

test("after a failed fetch the selected radio chip is the one of the rows on screen", async () => {
  const chip = (name) => `//button[contains(@class, "radio-chip")][normalize-space()="${name}"]`;
  await session.click(`//button[contains(@class, "rail__item")][@data-view="radio"]`);
  await session.waitFor(`return document.querySelectorAll(".radio-row").length === 2;`);
  await session.click(chip("K-pop"));
  await session.waitFor(`return [...document.querySelectorAll(".radio-row__title")].map((e) => e.textContent).join() === "k-pop song 1,k-pop song 2";`);
  await session.click(chip("Jazz"));
  await session.waitFor(`return !!document.querySelector(".radio__error")?.textContent;`);
  await session.waitFor(`return !document.querySelector(".radio-shuffle").disabled;`);
  const shown = await session.exec(`return { selected: [...document.querySelectorAll(".radio-chip--selected")].map((e) => e.textContent),
    rows: [...document.querySelectorAll(".radio-row__title")].map((e) => e.textContent) };`);
  assert.deepEqual(shown, { selected: ["K-pop"], rows: ["k-pop song 1", "k-pop song 2"] });
  await shot("radio-failed-fetch");
});
