// The main page in Chromium with the fake bridge: start-up, the state poll, tray events, drops,
// the language switch, and screenshots of the layout.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { launch, openPage, shotPath, waitForCalls } from "./harness.mjs";

const DEMO = "/home/listener/.vevozodid/demo/VevoZodid Demo.wxk";
const snapshot = (over = {}) => ({
  track_id: null, source: "None", position_seconds: 0, duration_seconds: 0, is_playing: true,
  volume: 0.8, eq_bands: Array(10).fill(0), preset_name: "Flat", finished: false, ...over,
});
const DEMO_RESPONSES = {
  cmd_auth_required: { value: false },
  cmd_demo_track: { value: { path: DEMO, title: "Demo", artist: "VevoZodid", artwork: null, duration_seconds: 30, lyrics: null } },
  cmd_inspect_wxk: { value: { access: "open", wallet: null, wallets: null, codec: "mp3", chunk_count: 4, open: true, envelope: false } },
  cmd_play_wxk: { value: null },
  cmd_wxk_metadata: { value: { title: "Demo Song", artist: "Demo Artist", album: "", duration_seconds: 30, artwork_data_url: null, lyrics: null } },
  cmd_resume: { value: null },
  cmd_pause: { value: null },
  cmd_get_state: { value: snapshot({ position_seconds: 0.5, duration_seconds: 30 }) },
};
const PLAYBACK = {
  cmd_auth_required: { value: false },
  cmd_play_file: { value: null },
  cmd_resume: { value: null },
  cmd_pause: { value: null },
  cmd_seek_seconds: { value: null },
  cmd_get_state: { value: snapshot() },
};

let env;
before(async () => (env = await launch()));
after(async () => env?.close());

async function activeView(page) {
  return page.locator(".rail__item[aria-current=page]").getAttribute("data-view");
}

async function finish(p) {
  assert.deepEqual(p.problems, []);
  await p.close();
}

// The start view (Radio) fetches its selection, and the service origin its artwork completes
// against, as it mounts; the root's own calls keep their order.
const rootCalls = (names) => names.filter((n) => n !== "cmd_random_radio" && n !== "cmd_app_info");

describe("start-up", () => {
  test("checks sign-in, then offers the demo: played, tagged, paused on Now Playing", async () => {
    const p = await openPage(env, "/index.html", { responses: DEMO_RESPONSES });
    const names = rootCalls(await waitForCalls(p, (n) => n.includes("cmd_pause")));
    assert.deepEqual(names.slice(0, 4), ["cmd_auth_required", "cmd_demo_track", "cmd_inspect_wxk", "cmd_play_wxk"]);
    assert.ok(names.indexOf("cmd_wxk_metadata") > names.indexOf("cmd_play_wxk"));
    assert.equal(names.filter((n) => /cmd_(pause|resume)$/.test(n)).at(-1), "cmd_pause");
    const calls = await p.calls();
    assert.deepEqual(calls.find((c) => c.name === "cmd_wxk_metadata").args, { path: DEMO, signature: null });
    assert.equal(await activeView(p.page), "nowplaying");
    assert.equal(await p.page.locator(".layout").getAttribute("data-signin"), "ok");

    // Paused: the poll has stopped.
    const polls = (await p.names()).filter((n) => n === "cmd_get_state").length;
    await p.page.waitForTimeout(700);
    assert.equal((await p.names()).filter((n) => n === "cmd_get_state").length, polls);
    await finish(p);
  });

  test("with sign-in required, the saved token decides; no token or a failure asks to pair", async () => {
    const cases = [
      [{ cmd_auth_required: { value: true }, cmd_current_jwt: { value: "eyJ.token" } }, "ok"],
      [{ cmd_auth_required: { value: true }, cmd_current_jwt: { value: null } }, "needs-pair"],
      [{ cmd_auth_required: { error: "boom" } }, "needs-pair"],
    ];
    for (const [responses, state] of cases) {
      const p = await openPage(env, "/index.html", { responses });
      await p.page.locator(`.layout[data-signin="${state}"]`).waitFor();
      const names = rootCalls(await p.names());
      assert.deepEqual(names.slice(0, 2), ["cmd_auth_required", "cmd_demo_track"]);
      if (responses.cmd_current_jwt) assert.equal(names[2], "cmd_current_jwt");
      await finish(p);
    }
  });

  test("with no command answering, the views stay usable and start on Radio", async () => {
    const p = await openPage(env, "/index.html");
    await waitForCalls(p, (n) => n.includes("cmd_demo_track"));
    assert.equal(await activeView(p.page), "radio");
    for (const view of ["files", "equaliser", "about", "nowplaying"]) {
      await p.page.locator(`.rail__item[data-view=${view}]`).click();
      await p.page.locator(`.rail__item[data-view=${view}][aria-current=page]`).waitFor();
    }
    await p.page.locator("button[title=Settings]").click();
    await p.page.getByRole("heading", { name: "Settings" }).waitFor();
    assert.equal(await p.page.locator(".rail__item[aria-current=page]").count(), 0);
    // The gear shows Settings even from the wallet workspace.
    await p.page.locator("button[data-workspace=wallet]").click();
    await p.page.locator(".rail__item[data-view=send]").waitFor();
    await p.page.locator("button[title=Settings]").click();
    await p.page.getByRole("heading", { name: "Settings" }).waitFor();
    assert.equal(await p.page.locator(".layout").getAttribute("data-workspace"), "player");
    await finish(p);
  });
});

describe("state poll", () => {
  test("runs every 250 ms only while playing", async () => {
    const p = await openPage(env, "/index.html", { responses: PLAYBACK, clock: true });
    await p.page.clock.runFor(100);
    await p.clearCalls();
    // tray:play without a track: nothing to resume, but the poll runs.
    await p.emit("tray:play");
    await p.page.clock.runFor(1000);
    assert.deepEqual(await p.names(), Array(4).fill("cmd_get_state"));
    await p.emit("tray:pause");
    await p.page.clock.runFor(1000);
    assert.deepEqual(await p.names(), Array(4).fill("cmd_get_state"));
    await finish(p);
  });
});

describe("tray and drops", () => {
  test("a drop shows the overlay, queues the playable files and plays the first", async () => {
    const p = await openPage(env, "/index.html", {
      responses: {
        ...PLAYBACK,
        cmd_read_metadata: { value: { title: null, artist: null, album: null, duration_seconds: 125, artwork_data_url: null, lyrics: null } },
      },
    });
    await p.drag("enter");
    await p.page.getByText("Drop to play").waitFor();
    await p.page.getByText("MP3 · FLAC · WAV · OGG · M4A · AAC").waitFor();
    await p.drag("leave");
    await p.page.getByText("Drop to play").waitFor({ state: "detached" });
    await p.clearCalls();
    await p.drag("over");
    await p.drag("drop", ["/music/notes.txt", "/music/song.MP3", "/music/Second Song.flac"]);
    await p.page.getByText("Drop to play").waitFor({ state: "detached" });
    await waitForCalls(p, (n) => n.includes("cmd_play_file"));
    const calls = (await p.calls()).filter((c) => /read_metadata|play_file/.test(c.name));
    assert.deepEqual(
      calls.slice(0, 3).map((c) => [c.name, c.args.path]).sort(),
      [["cmd_play_file", "/music/song.MP3"], ["cmd_read_metadata", "/music/Second Song.flac"], ["cmd_read_metadata", "/music/song.MP3"]].sort(),
    );
    assert.equal(calls[2].name, "cmd_play_file");

    // tray:next plays the second entry; tray:pause and tray:play drive the transport.
    await p.clearCalls();
    await p.emit("tray:next");
    await waitForCalls(p, (n) => n.includes("cmd_play_file"));
    assert.deepEqual((await p.calls()).find((c) => c.name === "cmd_play_file").args, { path: "/music/Second Song.flac" });
    await p.emit("tray:pause");
    await waitForCalls(p, (n) => n.includes("cmd_pause"));
    await p.emit("tray:play");
    await waitForCalls(p, (n) => n.includes("cmd_resume"));
    await p.clearCalls();
    await p.emit("tray:prev");
    await waitForCalls(p, (n) => n.includes("cmd_play_file"));
    assert.deepEqual((await p.calls()).find((c) => c.name === "cmd_play_file").args, { path: "/music/song.MP3" });
    await finish(p);
  });

  test("a dropped container opens alone, whatever the other files", async () => {
    const p = await openPage(env, "/index.html", { responses: { ...PLAYBACK, ...DEMO_RESPONSES, cmd_demo_track: { error: "no demo" } } });
    await waitForCalls(p, (n) => n.includes("cmd_demo_track"));
    await p.clearCalls();
    await p.drag("drop", ["/music/a.mp3", "/music/Sealed.WXK", "/music/b.mp3"]);
    await waitForCalls(p, (n) => n.includes("cmd_wxk_metadata"));
    const calls = (await p.calls()).filter((c) => /wxk|play_file|read_metadata/.test(c.name));
    assert.deepEqual(calls.map((c) => [c.name, c.args.path]), [
      ["cmd_inspect_wxk", "/music/Sealed.WXK"],
      ["cmd_play_wxk", "/music/Sealed.WXK"],
      ["cmd_wxk_metadata", "/music/Sealed.WXK"],
    ]);
    await finish(p);
  });

  test("tray:radio switches the player view without leaving the wallet workspace", async () => {
    const p = await openPage(env, "/index.html", { responses: DEMO_RESPONSES });
    await waitForCalls(p, (n) => n.includes("cmd_pause"));
    assert.equal(await activeView(p.page), "nowplaying");
    await p.page.locator("button[data-workspace=wallet]").click();
    await p.emit("tray:radio");
    await p.page.waitForTimeout(100);
    assert.equal(await p.page.locator(".layout").getAttribute("data-workspace"), "wallet");
    await p.page.locator("button[data-workspace=player]").click();
    await p.page.locator(".rail__item[data-view=radio][aria-current=page]").waitFor();
    await finish(p);
  });

  test("Space toggles playback outside text inputs; typing in the search switches to Local Files", async () => {
    const p = await openPage(env, "/index.html", { responses: PLAYBACK });
    await p.page.locator(".layout__main").click();
    await p.page.keyboard.press("Space");
    await waitForCalls(p, (n) => n.includes("cmd_get_state")); // playing: the poll runs
    const search = p.page.getByPlaceholder("Search library, artists, tracks…");
    await search.click();
    await p.page.keyboard.type("   ");
    assert.equal(await search.inputValue(), "   ");
    assert.equal(await activeView(p.page), "radio");
    await p.page.keyboard.type("a");
    await p.page.locator(".rail__item[data-view=files][aria-current=page]").waitFor();
    await finish(p);
  });
});
