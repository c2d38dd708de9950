// The Radio view in Chromium with the fake bridge: what each chip asks for, start and row play,
// shuffle, and a failed fetch over an earlier list.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { APP_INFO, CATALOGUE, serveCovers } from "./catalogue-fixture.mjs";
import { launch, openPage, shotPath, waitForCalls } from "./harness.mjs";

const RESPONSES = {
  cmd_auth_required: { value: false },
  cmd_app_info: APP_INFO,
  cmd_current_jwt: { value: null },
  cmd_play_stream: { value: null },
};

let env;
before(async () => (env = await launch()));
after(async () => env?.close());

const radioCalls = async (p) => (await p.calls()).filter((c) => c.name === "cmd_random_radio").map((c) => c.args);

/** Answers every radio fetch with a fresh selection of the catalogue, numbered by the fetch. */
async function open(config = {}) {
  const p = await openPage(env, "/index.html", { responses: RESPONSES, ...config });
  p.page.setDefaultTimeout(10000);
  await serveCovers(p.page);
  await p.page.evaluate((catalogue) => {
    let fetches = 0;
    window.__fake.handlers.cmd_random_radio = () => {
      fetches += 1;
      return catalogue.map((r) => ({ ...r, title: `${r.title} ${fetches}` }));
    };
  }, CATALOGUE);
  // The view's first fetch on mount found no answer; "All" asks again.
  await p.page.locator(".radio-chip").first().click();
  return p;
}

test("each chip sends its genre in lower case, All an empty list; shuffle fetches the same genre again", async () => {
  const p = await openPage(env, "/index.html", { responses: { ...RESPONSES, cmd_random_radio: { value: CATALOGUE } } });
  await p.page.locator(".radio-row").first().waitFor();
  const chips = await p.page.locator(".radio-chip").allTextContents();
  assert.deepEqual(chips, ["All", "Pop", "Hip-hop", "Rock", "Jazz", "Electronic", "Classical", "K-pop", "Indie"]);
  for (const chip of [...chips.slice(1), "All"]) await p.page.locator(".radio-chip", { hasText: new RegExp(`^${chip}$`) }).click();
  await p.page.getByRole("button", { name: "K-pop" }).click();
  await p.page.locator(".radio-shuffle").click();
  await waitForCalls(p, (n) => n.filter((x) => x === "cmd_random_radio").length === 12);
  assert.deepEqual(
    (await radioCalls(p)).map((a) => [a.genres, a.excludeExplicit]),
    [[], ["pop"], ["hip-hop"], ["rock"], ["jazz"], ["electronic"], ["classical"], ["k-pop"], ["indie"], [], ["k-pop"], ["k-pop"]].map((g) => [g, false]),
  );
  assert.equal(await p.page.locator(".radio-chip--selected").textContent(), "K-pop");
  assert.deepEqual(p.problems, []);
  await p.close();
});

test("start plays the selection from the top, a row from itself; next asks a fresh address", async () => {
  const p = await open();
  await p.page.getByText("Rock Steady 1").waitFor();
  assert.deepEqual(await p.page.locator(".radio-row__duration").allTextContents(), ["3:34", "4:01", "0:00", "3:07", "5:05"]);
  await p.page.getByRole("button", { name: "Start radio" }).click();
  await waitForCalls(p, (n) => n.includes("cmd_play_stream"));
  await p.page.locator(".radio-row--current").getByText("Rock Steady 1").waitFor();
  await p.page.locator(".radio-row").nth(3).click();
  await p.page.locator(".radio-row--current").getByText("Lantern 1").waitFor();
  assert.deepEqual((await p.calls()).filter((c) => c.name === "cmd_play_stream").map((c) => c.args), [
    { url: CATALOGUE[0].stream_url, trackId: "cat-1", authBearer: null },
    { url: CATALOGUE[3].stream_url, trackId: "cat-4", authBearer: null },
  ]);

  await p.respond("cmd_track_stream_url", { value: "https://cdn.example.test/fresh-5.mp3" });
  await p.clearCalls();
  await p.page.locator(".player-bar [aria-label='Next track']").click();
  await waitForCalls(p, (n) => n.includes("cmd_play_stream"));
  assert.deepEqual((await p.calls()).filter((c) => c.name !== "cmd_current_jwt" && c.name !== "cmd_get_state").map((c) => [c.name, c.args]), [
    ["cmd_track_stream_url", { trackId: "cat-5" }],
    ["cmd_play_stream", { url: "https://cdn.example.test/fresh-5.mp3", trackId: "cat-5", authBearer: null }],
  ]);
  await p.page.locator(".radio-row--current").getByText("Night Swim 1").waitFor();

  // Shuffle twice: two new selections of the same genre replace the list.
  await p.page.locator(".radio-shuffle").click();
  await p.page.getByText("Rock Steady 2").waitFor();
  await p.page.locator(".radio-shuffle").click();
  await p.page.getByText("Rock Steady 3").waitFor();
  assert.deepEqual(p.problems, []);
  await p.close();
});

test("a failed fetch keeps the list and its chip under the raw error; a failed play shows the playback message", async () => {
  const p = await open();
  await p.page.getByText("Rock Steady 1").waitFor();
  await p.page.evaluate(() => (window.__fake.handlers.cmd_random_radio = () => Promise.reject("AUTH_EXPIRED")));
  await p.page.getByRole("button", { name: "Jazz" }).click();
  await p.page.locator(".error-box").getByText("AUTH_EXPIRED", { exact: true }).waitFor();
  assert.equal(await p.page.locator(".radio-row").count(), 5);
  // The selected chip names the rows on screen, not the genre that failed.
  assert.equal(await p.page.locator(".radio-chip--selected").textContent(), "All");
  await p.respond("cmd_play_stream", { error: "stream failed: 503" });
  await p.page.locator(".radio-row").first().click();
  await p.page.locator(".error-box").getByText("Playback failed: stream failed: 503", { exact: true }).waitFor();
  assert.deepEqual(p.problems, []);
  await p.close();
});

test("without tracks start is disabled and the empty hint shows", async () => {
  const p = await openPage(env, "/index.html", { responses: { ...RESPONSES, cmd_random_radio: { value: [] } } });
  await p.page.getByText("No tracks available right now.").waitFor();
  assert.equal(await p.page.getByRole("button", { name: "Start radio" }).isDisabled(), true);
  assert.equal(await p.page.locator(".radio-shuffle").isDisabled(), false);
  await p.close();
});

test("screenshots of Radio, the catalogue and the saved lists in both themes", async () => {
  for (const theme of ["dark", "light"]) {
    const p = await open({ colorScheme: theme, storage: { "vevozodid.theme": theme } });
    await p.page.getByText("Rock Steady 1").waitFor();
    await p.page.locator(".radio-row").nth(1).click();
    await p.page.locator(".radio-row--current").waitFor();
    await p.page.screenshot({ path: shotPath(`radio-${theme}`) });
    await p.page.locator(".rail__item[data-view=library]").click();
    await p.page.mouse.move(900, 700);
    await p.page.waitForFunction(() => {
      const images = [...document.querySelectorAll(".catalogue-card img")];
      return images.length === 3 && images.every((i) => i.complete && i.naturalWidth > 0);
    });
    await p.page.screenshot({ path: shotPath(`library-${theme}`) });
    assert.deepEqual(p.problems, []);
    await p.close();
  }
});
