// The lyrics page with the fake bridge: where lyrics come from, the one automatic search per track,
// late answers for a track that is no longer current, tap-sync and the stored settings.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { launch, openPage, shotPath, waitForCalls } from "./harness.mjs";

let env;
before(async () => (env = await launch()));
after(async () => env?.close());

const SYNCED_TAGS = "[00:01.00] From the tags\n[00:05.00] Second tag line";

// Dropping a container opens it through the store's container flow; its tags carry the lyrics.
function containerResponses(tags = {}) {
  return {
    cmd_inspect_wxk: { value: { open: true, envelope: false, access: "open", codec: "mp3", chunk_count: 4 } },
    cmd_play_wxk: { value: null },
    cmd_wxk_metadata: {
      value: {
        title: "Night Drive",
        artist: "Mira Sol",
        album: "Coastline",
        duration_seconds: 200,
        artwork_data_url: null,
        lyrics: null,
        ...tags,
      },
    },
    cmd_pause: { value: null },
    cmd_resume: { value: null },
    cmd_seek_seconds: { value: null },
  };
}

/** Positions come from the state poll; the test moves them through window.__position. */
async function installStatePoll(p) {
  await p.page.evaluate(() => {
    window.__position = 0;
    window.__fake.handlers.cmd_get_state = () => ({
      track_id: null,
      source: "file",
      position_seconds: window.__position,
      duration_seconds: 200,
      is_playing: true,
      volume: 1,
      eq_bands: [],
      preset_name: "Flat",
      finished: false,
    });
  });
}

/**
 * Moves the play position and waits for a poll answer to bring it into the store: the poll asks
 * again only once its previous answer has been applied, so the second question after the move
 * follows an answer that carried it.
 */
async function setPosition(p, seconds) {
  const seen = await p.page.evaluate((s) => {
    window.__position = s;
    return window.__fake.calls.length;
  }, seconds);
  await p.page.waitForFunction(
    (n) => window.__fake.calls.slice(n).filter((c) => c.name === "cmd_get_state").length >= 2,
    seen,
  );
}

async function openLyrics(p, path = "/music/night-drive.wxk") {
  await p.drag("drop", [path]);
  await p.page.locator("button[data-view=lyrics]").click();
  await p.page.locator(".lyrics-panel").waitFor();
}

function count(names, name) {
  return names.filter((n) => n === name).length;
}

test("a sidecar file beats the lyrics from the tags and hides the search button", async () => {
  const p = await openPage(env, "/index.html", {
    responses: {
      ...containerResponses({ lyrics: SYNCED_TAGS }),
      cmd_load_lyrics: {
        value: {
          source: "Sidecar",
          lines: [
            { timestamp_ms: 0, text: "From the sidecar" },
            { timestamp_ms: 4000, text: "Sidecar second line" },
          ],
        },
        delayMs: 300,
      },
      cmd_fetch_synced_lyrics: { value: { synced: null, plain: null } },
    },
  });
  await openLyrics(p);
  const lines = p.page.locator(".lyrics-line");
  await p.page.locator(".lyrics-line", { hasText: "From the sidecar" }).waitFor();
  assert.deepEqual(await lines.allTextContents(), ["From the sidecar", "Sidecar second line"]);
  assert.equal(await p.page.getByText("Find synced").count(), 0);
  const calls = await p.calls();
  assert.deepEqual(calls.find((c) => c.name === "cmd_load_lyrics").args, { trackPathOrId: "/music/night-drive.wxk" });
  assert.deepEqual(p.problems, []);
  await p.close();
});

test("tag lyrics show when there is no sidecar; plain ones spread over the track and offer the search", async () => {
  const p = await openPage(env, "/index.html", {
    responses: {
      ...containerResponses({ lyrics: "First plain line\n\n[Chorus]\nSecond plain line" }),
      cmd_load_lyrics: { value: null },
      cmd_fetch_synced_lyrics: { value: { synced: null, plain: "Never used" } },
    },
  });
  await openLyrics(p);
  await p.page.locator(".lyrics-line", { hasText: "First plain line" }).waitFor();
  assert.deepEqual(await p.page.locator(".lyrics-line").allTextContents(), [
    "First plain line",
    "♪",
    "[Chorus]",
    "Second plain line",
  ]);
  assert.equal(await p.page.locator(".lyrics-line--section").textContent(), "[Chorus]");
  await p.page.getByText("Find synced").waitFor();
  await p.close();
});

test("the automatic search runs once per track and per mounted panel, with the track's fields", async () => {
  const p = await openPage(env, "/index.html", {
    responses: {
      ...containerResponses({ album: "", lyrics: "Plain words only\nNo timing here" }),
      cmd_load_lyrics: { value: null },
      cmd_fetch_synced_lyrics: { value: { synced: "[00:00.00] Found online", plain: null }, delayMs: 300 },
    },
  });
  await installStatePoll(p);
  await openLyrics(p);
  await p.page.locator(".lyrics-line", { hasText: "Found online" }).waitFor();
  const search = (await p.calls()).filter((c) => c.name === "cmd_fetch_synced_lyrics");
  assert.deepEqual(search[0].args, { title: "Night Drive", artist: "Mira Sol", album: null, durationSeconds: 200 });

  // Position ticks do not search again, nor does opening the same track anew, which clears the
  // found lyrics and leaves the plain ones of the tags.
  await setPosition(p, 3);
  await p.drag("drop", ["/music/night-drive.wxk"]);
  await p.page.locator(".lyrics-line", { hasText: "Plain words only" }).waitFor();
  await p.page.waitForTimeout(500);
  assert.equal(count(await p.names(), "cmd_fetch_synced_lyrics"), 1);

  // The toolbar button searches again on demand.
  await p.page.getByText("Find synced").click();
  await waitForCalls(p, (n) => count(n, "cmd_fetch_synced_lyrics") === 2);
  await p.page.locator(".lyrics-line", { hasText: "Found online" }).waitFor();

  // Another track: one more search, which finds nothing this time.
  await p.respond("cmd_fetch_synced_lyrics", { value: { synced: null, plain: null } });
  await p.drag("drop", ["/music/other.wxk"]);
  await waitForCalls(p, (n) => count(n, "cmd_fetch_synced_lyrics") === 3);

  // The panel mounted again searches again for the same track.
  await p.page.locator("button[data-view=radio]").click();
  await p.page.locator(".lyrics-panel").waitFor({ state: "detached" });
  await p.page.locator("button[data-view=lyrics]").click();
  await waitForCalls(p, (n) => count(n, "cmd_fetch_synced_lyrics") === 4);
  await p.page.waitForTimeout(500);
  assert.equal(count(await p.names(), "cmd_fetch_synced_lyrics"), 4);
  assert.deepEqual(p.problems, []);
  await p.close();
});

test("answers for a track that is no longer current are dropped", async () => {
  const p = await openPage(env, "/index.html", { responses: containerResponses() });
  await p.page.evaluate(() => {
    const later = (ms, value) => new Promise((r) => setTimeout(() => r(value), ms));
    // The first track's answers, counted as they are handed over.
    window.__lateAnswers = 0;
    const late = (value) => later(700, value).then((v) => ((window.__lateAnswers += 1), v));
    window.__fake.handlers.cmd_load_lyrics = ({ trackPathOrId }) =>
      trackPathOrId === "/music/first.wxk"
        ? late({ source: "Sidecar", lines: [{ timestamp_ms: 0, text: "Late sidecar of the first track" }] })
        : null;
    // The search answer for the second track arrives after its metadata refresh (which clears the lyrics text).
    window.__fake.handlers.cmd_fetch_synced_lyrics = () =>
      window.__fake.calls.filter((c) => c.name === "cmd_fetch_synced_lyrics").length === 1
        ? late({ synced: "[00:00.00] Late search of the first track", plain: null })
        : later(300, { synced: "[00:00.00] Lyrics of the second track", plain: null });
  });
  await openLyrics(p, "/music/first.wxk");
  await waitForCalls(p, (n) => count(n, "cmd_fetch_synced_lyrics") === 1 && count(n, "cmd_load_lyrics") === 1);
  await p.drag("drop", ["/music/second.wxk"]);
  await p.page.locator(".lyrics-line", { hasText: "Lyrics of the second track" }).waitFor();
  // Both late answers of the first track have been handed over, and a frame drawn after them.
  await p.page.waitForFunction(() => window.__lateAnswers === 2);
  await p.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  assert.deepEqual(await p.page.locator(".lyrics-line").allTextContents(), ["Lyrics of the second track"]);
  assert.deepEqual(p.problems, []);
  await p.close();
});

test("tapping stamps the lines with the play position and saves them as LRC", async () => {
  const p = await openPage(env, "/index.html", {
    responses: {
      ...containerResponses({ lyrics: "Walking home\n\n[Verse]\nStreetlights hum\nNever stamped" }),
      cmd_load_lyrics: { value: null },
      cmd_fetch_synced_lyrics: { value: { synced: null, plain: null } },
      cmd_save_lyrics_lrc: { value: "/music/night-drive.lrc" },
    },
  });
  await installStatePoll(p);
  await openLyrics(p);
  await p.page.getByRole("button", { name: "Tap-sync" }).click();
  await p.page.getByText("0/3 tapped").waitFor();
  assert.equal(await p.page.locator(".tap-sync__line--current").textContent(), "Walking home");

  await setPosition(p, 62.3456);
  await p.page.getByRole("button", { name: "Tap", exact: true }).click();
  await p.page.getByText("1/3 tapped").waitFor();
  assert.match(await p.page.locator(".tap-sync__line--near").first().textContent(), /Walking home.*01:02\.34/);

  // Enter inside a text field does not tap; anywhere else it does.
  await p.page.locator(".search__input").focus();
  await p.page.keyboard.press("Enter");
  await p.page.waitForTimeout(100);
  await p.page.getByText("1/3 tapped").waitFor();
  await p.page.locator(".search__input").blur();

  await setPosition(p, 70);
  await p.page.keyboard.press("Enter");
  await p.page.getByText("2/3 tapped").waitFor();
  await setPosition(p, 75.5);
  await p.page.keyboard.press("Enter");
  await p.page.getByText("3/3 tapped").waitFor();
  await p.page.getByText("All lines tapped — save it.").waitFor();
  // Undo clears the last stamp and shows that line again.
  await p.page.getByRole("button", { name: "Undo" }).click();
  await p.page.getByText("2/3 tapped").waitFor();
  assert.equal(await p.page.locator(".tap-sync__line--current").textContent(), "Never stamped");

  await p.page.getByRole("button", { name: "Save" }).click();
  await waitForCalls(p, (n) => n.includes("cmd_save_lyrics_lrc"));
  const save = (await p.calls()).find((c) => c.name === "cmd_save_lyrics_lrc");
  assert.deepEqual(save.args, {
    trackPath: "/music/night-drive.wxk",
    lrc: "[01:02.34]Walking home\n[01:10.00]Streetlights hum",
  });
  // The saved text shows at once as synced lyrics, and the sidecar is read again.
  await p.page.locator(".lyrics-line", { hasText: "Streetlights hum" }).waitFor();
  assert.deepEqual(await p.page.locator(".lyrics-line").allTextContents(), ["Walking home", "Streetlights hum"]);
  assert.equal(count(await p.names(), "cmd_load_lyrics"), 2);
  assert.deepEqual(p.problems, []);
  await p.close();
});

test("offset, karaoke, vocal removal and hiding are stored and read back after a restart", async () => {
  const p = await openPage(env, "/index.html", {
    responses: {
      ...containerResponses({ lyrics: "[00:00.00] Under the bridge\n[00:09.60] Lights on the water\n[00:14.00] We drift" }),
      cmd_load_lyrics: { value: null },
      cmd_set_vocal_removal: { value: true },
    },
  });
  await installStatePoll(p);
  await openLyrics(p);
  await setPosition(p, 10);
  const current = p.page.locator(".lyrics-line--current");
  assert.equal(await current.textContent(), "Lights on the water");

  // +0.5 s: the line at 9.6 s is not yet current at 10.0 s; clicking it seeks to 10.1 s.
  await p.page.locator("button[title='Show lyrics later (+0.5 s)']").click();
  await p.page.locator(".lyrics-offset__value", { hasText: "+0.5s" }).waitFor();
  assert.equal(await current.textContent(), "Under the bridge");
  await p.page.getByText("Lights on the water").click();
  await waitForCalls(p, (n) => n.includes("cmd_seek_seconds"));
  const seek = (await p.calls()).filter((c) => c.name === "cmd_seek_seconds").pop();
  assert.ok(Math.abs(seek.args.seconds - 10.1) < 1e-9, JSON.stringify(seek.args));

  await p.page.getByRole("button", { name: "Vocal removal" }).click();
  await p.page.getByRole("button", { name: "Vocals off" }).waitFor();
  await p.page.getByRole("button", { name: "Karaoke" }).click();
  await p.page.locator(".lyrics-karaoke").waitFor();
  await p.page.screenshot({ path: shotPath("lyrics-karaoke") });
  await p.page.getByRole("button", { name: "Hide", exact: true }).click();
  await p.page.getByText("Lyrics are hidden.").waitFor();
  const stored = await p.page.evaluate(() => ({ ...localStorage }));
  assert.equal(stored["vevozodid.lyrics.offsetMs"], "500");
  assert.equal(stored["vevozodid.lyrics.karaoke"], "1");
  assert.equal(stored["vevozodid.karaoke.vocalRemoval"], "1");
  assert.equal(stored["vevozodid.lyrics.hidden"], "1");
  const vocal = (await p.calls()).filter((c) => c.name === "cmd_set_vocal_removal");
  assert.deepEqual(vocal.map((c) => c.args), [{ enabled: true }]);

  // A restart: the stored choices come back, and vocal removal is sent again once a panel shows.
  await p.clearCalls();
  await p.page.reload();
  await p.page.locator("#root > *").first().waitFor();
  await openLyrics(p);
  await p.page.getByText("Lyrics are hidden.").waitFor();
  await waitForCalls(p, (n) => n.includes("cmd_set_vocal_removal"));
  await p.page.getByRole("button", { name: "Show lyrics" }).click();
  await p.page.locator(".lyrics-karaoke").waitFor();
  await p.page.locator(".lyrics-offset__value", { hasText: "+0.5s" }).waitFor();
  assert.equal(await p.page.evaluate(() => localStorage.getItem("vevozodid.lyrics.hidden")), "0");
  assert.deepEqual(p.problems, []);
  await p.close();
});
