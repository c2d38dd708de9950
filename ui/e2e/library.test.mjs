// The catalogue grid, the liked list, the playlists and the add-to-playlist dialog in Chromium
// with the fake bridge: what each list queues and plays, the search, and the dialog's rules.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { APP_INFO, CATALOGUE, IMAGE_HOST, SERVICE, serveCovers } from "./catalogue-fixture.mjs";
import { launch, openPage, shotPath, waitForCalls } from "./harness.mjs";

const stream = (r) => ({
  id: r.track_id, title: r.title, artist: r.artist, album: r.album, durationSec: r.duration_seconds, artworkUrl: null, source: "stream",
});
const LOCAL = { id: "/home/listener/Music/Low Tide.flac", title: "Low Tide", artist: "Harbour Lights", album: "Salt Year", durationSec: 214.6, artworkUrl: null, source: "local" };
const LIKED = [stream(CATALOGUE[0]), LOCAL, stream(CATALOGUE[1])];
const PLAYLISTS = [
  { id: "pl-a", name: "Evening", tracks: [stream(CATALOGUE[1]), LOCAL] },
  { id: "pl-b", name: "Road trip", tracks: [] },
];
const RESPONSES = {
  cmd_auth_required: { value: false },
  cmd_app_info: APP_INFO,
  cmd_random_radio: { value: CATALOGUE },
  cmd_current_jwt: { value: "jwt-e2e" },
  cmd_play_stream: { value: null },
  cmd_play_file: { value: null },
  cmd_track_stream_url: { value: "https://cdn.example.test/fresh.mp3" },
  cmd_read_metadata: { value: { title: null, artist: null, album: null, duration_seconds: null, artwork_data_url: null, lyrics: null } },
};
const STORAGE = { "vevozodid.liked": JSON.stringify(LIKED), "vevozodid.playlists": JSON.stringify(PLAYLISTS) };

let env;
before(async () => (env = await launch()));
after(async () => env?.close());

async function go(p, view) {
  await p.page.locator(`.rail__item[data-view=${view}]`).click();
  // Off the rail, so it folds back over nothing.
  await p.page.mouse.move(900, 300);
}
const callsOf = async (p, name) => (await p.calls()).filter((c) => c.name === name).map((c) => c.args);

async function open(config = {}) {
  const p = await openPage(env, "/index.html", { responses: RESPONSES, storage: STORAGE, ...config });
  p.page.setDefaultTimeout(10000);
  const covers = await serveCovers(p.page);
  return { ...p, covers };
}

async function finish(p) {
  assert.deepEqual(p.problems, []);
  await p.close();
}

describe("catalogue", () => {
  test("the grid loads all genres, draws the covers it was given and searches three fields", async () => {
    const p = await open();
    await go(p, "library");
    await p.page.locator(".catalogue-card").nth(4).waitFor();
    assert.deepEqual((await callsOf(p, "cmd_random_radio")).at(-1), { genres: [], excludeExplicit: false });
    const sources = await p.page.locator(".catalogue-card").evaluateAll((cards) => cards.map((c) => c.querySelector("img")?.getAttribute("src") ?? null));
    assert.deepEqual(sources, [`${SERVICE}/art/cat-1.svg`, `${IMAGE_HOST}/cat-2.svg`, null, null, `${SERVICE}/art/cat-5.svg`]);
    await p.page.waitForFunction(() => [...document.querySelectorAll(".catalogue-card img")].every((i) => i.complete && i.naturalWidth > 0));

    const search = p.page.getByPlaceholder("Search the catalogue");
    for (const [text, titles] of [
      ["rock", ["Rock Steady", "Northbound", "Paper Moons"]],
      ["HARBOUR", ["Rock Steady", "Lantern"]],
      ["   ", CATALOGUE.map((r) => r.title)],
      ["zzz", []],
    ]) {
      await search.fill(text);
      assert.deepEqual(await p.page.locator(".catalogue-card__title").allTextContents(), titles, text);
    }
    await p.page.getByText("Nothing matches your search.").waitFor();
    await finish(p);
  });

  test("a card queues the shown cards, plays the listing's address and later entries ask a fresh one", async () => {
    const p = await open();
    await go(p, "library");
    await p.page.getByPlaceholder("Search the catalogue").fill("rock");
    await p.page.locator(".catalogue-card").nth(1).click();
    await waitForCalls(p, (n) => n.includes("cmd_play_stream"));
    assert.deepEqual(await callsOf(p, "cmd_play_stream"), [{ url: CATALOGUE[1].stream_url, trackId: "cat-2", authBearer: "jwt-e2e" }]);
    await p.page.locator(".catalogue-card--current").getByText("Northbound").waitFor();

    await p.clearCalls();
    await p.page.locator(".player-bar [aria-label='Next track']").click();
    await waitForCalls(p, (n) => n.includes("cmd_play_stream"));
    assert.deepEqual((await p.calls()).filter((c) => c.name.startsWith("cmd_track") || c.name === "cmd_play_stream"), [
      { name: "cmd_track_stream_url", args: { trackId: "cat-3" } },
      { name: "cmd_play_stream", args: { url: "https://cdn.example.test/fresh.mp3", trackId: "cat-3", authBearer: "jwt-e2e" } },
    ]);
    await p.page.locator(".player-bar__title").getByText("Paper Moons").waitFor();
    // The queue is the three shown cards: next after the last one stops there.
    await p.clearCalls();
    await p.page.locator(".player-bar [aria-label='Next track']").click();
    await p.page.locator(".player-bar [aria-label='Next track']").click();
    await p.page.locator(".player-bar__title").getByText("Paper Moons").waitFor();
    assert.deepEqual(await callsOf(p, "cmd_track_stream_url"), []);
    await finish(p);
  });

  test("failures show raw in the red box, playing ones inside the playback message", async () => {
    const p = await open({ responses: { ...RESPONSES, cmd_random_radio: { error: "AUTH_REQUIRED" } } });
    await go(p, "library");
    await p.page.locator(".error-box").getByText("AUTH_REQUIRED", { exact: true }).waitFor();
    await p.page.getByText("The catalogue is empty right now.").waitFor();
    await p.respond("cmd_random_radio", { value: CATALOGUE });
    await p.respond("cmd_play_stream", { error: "AUTH_EXPIRED" });
    await go(p, "liked");
    await p.page.getByRole("heading", { name: "3 tracks" }).waitFor();
    await go(p, "library");
    await p.page.locator(".catalogue-card").first().click();
    await p.page.locator(".error-box").getByText("Playback failed: AUTH_EXPIRED", { exact: true }).waitFor();
    await finish(p);
  });
});

describe("saved lists", () => {
  test("the third liked track plays with the whole liked list as the queue; remove empties the list", async () => {
    const p = await open();
    await go(p, "liked");
    await p.page.getByRole("heading", { name: "3 tracks" }).waitFor();
    assert.deepEqual(await p.page.locator(".saved-row__duration").allTextContents(), ["3:34", "3:34", "4:01"]);
    await p.page.locator(".saved-row").nth(2).getByRole("button", { name: "Play" }).click();
    await waitForCalls(p, (n) => n.includes("cmd_play_stream"));
    assert.deepEqual(await callsOf(p, "cmd_track_stream_url"), [{ trackId: "cat-2" }]);
    assert.deepEqual(await callsOf(p, "cmd_play_stream"), [{ url: "https://cdn.example.test/fresh.mp3", trackId: "cat-2", authBearer: "jwt-e2e" }]);
    await p.page.locator(".saved-row--current").getByText("Northbound").waitFor();
    // The queue is the liked list from index 2: previous reaches the local file.
    await p.page.locator(".player-bar [aria-label='Previous track']").click();
    await waitForCalls(p, (n) => n.includes("cmd_play_file"));
    assert.deepEqual(await callsOf(p, "cmd_play_file"), [{ path: LOCAL.id }]);

    for (let left = 3; left > 0; left--) await p.page.getByRole("button", { name: "Remove from Liked" }).first().click();
    await p.page.getByText("Tracks you like will show up here.").waitFor();
    await p.page.getByRole("heading", { name: "Liked", exact: true }).waitFor();
    assert.equal(await p.page.evaluate(() => localStorage.getItem("vevozodid.liked")), "[]");
    await finish(p);
  });

  test("playlists: the detail plays its own list, removes a track, and delete needs no confirmation", async () => {
    const p = await open();
    await go(p, "playlists");
    await p.page.getByRole("heading", { name: "2 playlists" }).waitFor();
    await p.page.getByRole("button", { name: "Evening" }).click();
    await p.page.getByRole("heading", { name: "Evening" }).waitFor();
    await p.page.getByRole("button", { name: "Low Tide" }).click();
    await waitForCalls(p, (n) => n.includes("cmd_play_file"));
    assert.deepEqual(await callsOf(p, "cmd_play_file"), [{ path: LOCAL.id }]);
    await p.page.locator(".player-bar [aria-label='Previous track']").click();
    await waitForCalls(p, (n) => n.includes("cmd_track_stream_url"));
    assert.deepEqual(await callsOf(p, "cmd_track_stream_url"), [{ trackId: "cat-2" }]);

    await p.page.getByRole("button", { name: "Remove from playlist" }).first().click();
    await p.page.getByText("1 tracks").waitFor();
    await p.page.getByRole("button", { name: "Playlists" }).last().click();
    await p.page.getByRole("button", { name: "Delete playlist" }).first().click();
    await p.page.getByRole("heading", { name: "1 playlists" }).waitFor();
    assert.deepEqual(JSON.parse(await p.page.evaluate(() => localStorage.getItem("vevozodid.playlists"))).map((x) => x.name), ["Road trip"]);
    await finish(p);
  });
});

describe("add-to-playlist dialog", () => {
  test("held playlists are disabled, the last added is highlighted, Enter creates; it shows above the full-screen player", async () => {
    const p = await open();
    await go(p, "liked");
    await p.page.locator(".saved-row").nth(2).getByRole("button", { name: "Play" }).click();
    await p.page.locator(".saved-row--current").waitFor();
    await go(p, "nowplaying");
    await p.page.locator(".np__buttons").getByRole("button", { name: "Playlist" }).click();
    const dialog = p.page.getByRole("dialog", { name: "Add to playlist" });
    await dialog.getByText("Northbound — Mira Soto").waitFor();

    const evening = dialog.getByRole("button", { name: /Evening/ });
    assert.equal(await evening.isDisabled(), true);
    const create = dialog.getByRole("button", { name: "Create" });
    const name = dialog.getByPlaceholder("New playlist name");
    await name.fill("   ");
    assert.equal(await create.isDisabled(), true);
    await name.press("Enter");
    assert.equal(await dialog.locator(".pl-dialog__item").count(), 2);

    await dialog.getByRole("button", { name: /Road trip/ }).click();
    assert.deepEqual(await dialog.locator(".pl-dialog__item--last").allTextContents(), ["Road trip1"]);
    assert.equal(await dialog.getByRole("button", { name: /Road trip/ }).isDisabled(), true);
    await name.fill("  Mix ");
    await name.press("Enter");
    assert.equal(await name.inputValue(), "");
    assert.deepEqual(await dialog.locator(".pl-dialog__item--last .pl-dialog__item-name").allTextContents(), ["Mix"]);
    const stored = JSON.parse(await p.page.evaluate(() => localStorage.getItem("vevozodid.playlists")));
    assert.deepEqual(stored.map((x) => [x.name, x.tracks.map((t) => t.id)]), [
      ["Evening", ["cat-2", LOCAL.id]], ["Road trip", ["cat-2"]], ["Mix", ["cat-2"]],
    ]);
    await p.page.screenshot({ path: shotPath("playlist-dialog-dark") });
    await dialog.getByRole("button", { name: "Done" }).click();
    await dialog.waitFor({ state: "detached" });

    // Opened from the full-screen player, it is drawn above it and the backdrop closes it.
    await p.page.keyboard.press("Control+f");
    await p.page.locator(".fs-pill").getByText("Add to playlist").click();
    await dialog.waitFor();
    const topmost = await p.page.evaluate(() => {
      const card = document.querySelector(".pl-dialog").getBoundingClientRect();
      return document.elementFromPoint(card.x + card.width / 2, card.y + 20)?.closest(".pl-dialog") !== null;
    });
    assert.equal(topmost, true);
    await p.page.mouse.click(5, 5);
    await dialog.waitFor({ state: "detached" });
    await finish(p);
  });
});
