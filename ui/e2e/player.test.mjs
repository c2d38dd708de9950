// The player screens in Chromium with the fake bridge: Local Files, the player bar, the
// equaliser, the spectrum poll, the full-screen player, and screenshots with real-looking data.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { holdsStill, launch, openPage, settledUnderClock, shotPath, waitForCalls } from "./harness.mjs";

// Cover art as the tags deliver it: a data URL (an SVG, drawn like a photo would be).
const COVER =
  "data:image/svg+xml;base64," +
  Buffer.from(
    `<svg xmlns="http://www.w3.org/2000/svg" width="400" height="400"><defs>
      <linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#2f6f8f"/><stop offset="0.55" stop-color="#d9825b"/><stop offset="1" stop-color="#f4d27a"/></linearGradient>
      <radialGradient id="s" cx="0.7" cy="0.3" r="0.5"><stop offset="0" stop-color="#fff6d8"/><stop offset="1" stop-color="#fff6d8" stop-opacity="0"/></radialGradient></defs>
      <rect width="400" height="400" fill="url(#g)"/><circle cx="280" cy="120" r="150" fill="url(#s)"/>
      <path d="M0 300 C100 250 200 340 400 280 L400 400 L0 400 Z" fill="#1d2b3a" opacity="0.85"/></svg>`,
  ).toString("base64");

const SCAN = [
  { path: "/home/listener/Music/Harbour Lights/01 Low Tide.flac", title: "Low Tide", artist: "Harbour Lights", album: "Salt Year", duration_seconds: 214.6 },
  { path: "/home/listener/Music/Harbour Lights/02 Lantern.flac", title: "Lantern", artist: "Harbour Lights", album: "Salt Year", duration_seconds: 187.2 },
  { path: "/home/listener/Music/Mira Soto/Northbound.mp3", title: "Northbound", artist: "Mira Soto", album: "Open Roads", duration_seconds: 241 },
  { path: "/home/listener/Music/Mira Soto/Paper Moons.ogg", title: "Paper Moons", artist: "Mira Soto", album: "Open Roads", duration_seconds: 0 },
  { path: "/home/listener/Music/Sealed/Night Swim.wxk", title: "Night Swim", artist: "Unknown artist", album: "", duration_seconds: 0 },
];
const PRESETS = [
  { name: "Flat", bands_db: Array(10).fill(0) },
  { name: "Rock", bands_db: [5, 4, 3, 1, -1, -1, 1, 3, 4, 5] },
  { name: "Vocal", bands_db: [-2, -1, 0, 2, 4, 4, 3, 1, 0, -1] },
];
const snapshot = (position) => ({
  track_id: null, source: "None", position_seconds: position, duration_seconds: 214.6, is_playing: true,
  volume: 0.8, eq_bands: Array(10).fill(0), preset_name: "Flat", finished: false,
});
const RESPONSES = {
  cmd_auth_required: { value: false },
  cmd_pick_folder: { value: "/home/listener/Music" },
  cmd_scan_folder: { value: SCAN },
  cmd_play_file: { value: null },
  cmd_read_metadata: { value: { title: "Low Tide", artist: "Harbour Lights", album: "Salt Year", duration_seconds: 214.6, artwork_data_url: COVER, lyrics: null } },
  cmd_resume: { value: null },
  cmd_pause: { value: null },
  cmd_seek_seconds: { value: null },
  cmd_set_volume: { value: null },
  cmd_get_state: { value: snapshot(63.4) },
  cmd_list_presets: { value: PRESETS },
  cmd_apply_preset: { value: null },
  cmd_set_eq_band: { value: null },
  cmd_set_preamp: { value: null },
  cmd_inspect_wxk: { value: { access: "wallet", wallet: "0x8f3Cf7ad23Cd3CaDbD9735AFf958023239c6A063", wallets: null, codec: "flac", chunk_count: 12, open: false, envelope: true } },
};

/** Live-looking band levels: a falling slope with some movement. */
async function animateSpectrum(p) {
  await p.page.evaluate(() => {
    let t = 0;
    window.__fake.handlers.cmd_get_spectrum = () => {
      t += 1;
      return Array.from({ length: 32 }, (_, i) => Math.max(0, 0.5 - i * 0.012 + 0.12 * Math.sin(t / 3 + i / 2)));
    };
  });
}

let env;
before(async () => (env = await launch()));
after(async () => env?.close());

const go = (p, view) => p.page.locator(`.rail__item[data-view=${view}]`).click();
const callsOf = async (p, name) => (await p.calls()).filter((c) => c.name === name).map((c) => c.args);

async function finish(p) {
  assert.deepEqual(p.problems, []);
  await p.close();
}

async function withFolder(p) {
  await go(p, "files");
  await p.page.getByRole("button", { name: "Choose folder" }).click();
  await p.page.getByText("Northbound").waitFor();
}

describe("Local Files and the player bar", () => {
  test("choosing a folder scans it; a row plays with the shown list as the queue", async () => {
    const p = await openPage(env, "/index.html", { responses: RESPONSES });
    await withFolder(p);
    assert.deepEqual(await callsOf(p, "cmd_scan_folder"), [{ folder: "/home/listener/Music" }]);
    // The filter is the title bar's search; the fifth row of a filtered list is index 4 of it.
    await p.page.getByPlaceholder("Filter by title, artist or album").fill("harbour");
    assert.equal(await p.page.locator(".file-row").count(), 2);
    assert.equal(await p.page.getByPlaceholder("Search library, artists, tracks…").inputValue(), "harbour");
    await p.page.locator(".file-row").nth(1).click();
    await waitForCalls(p, (n) => n.includes("cmd_read_metadata"));
    assert.deepEqual(await callsOf(p, "cmd_play_file"), [{ path: SCAN[1].path }]);
    assert.deepEqual(await callsOf(p, "cmd_read_metadata"), [{ path: SCAN[1].path }]);
    await p.page.locator(".file-row--current").getByText("Lantern").waitFor();
    await p.page.locator(".player-bar__title").getByText("Lantern").waitFor();

    // A container row opens through the container flow; a gated one asks to unlock.
    await p.page.getByPlaceholder("Filter by title, artist or album").fill("");
    await p.clearCalls();
    await p.page.getByText("Night Swim").click();
    await waitForCalls(p, (n) => n.includes("cmd_inspect_wxk"));
    assert.deepEqual((await p.names()).filter((n) => n.includes("play")), []);
    await finish(p);
  });

  test("seek, volume, shuffle and repeat send what they should", async () => {
    const p = await openPage(env, "/index.html", { responses: RESPONSES });
    await withFolder(p);
    await p.page.locator(".file-row").first().click();
    await waitForCalls(p, (n) => n.includes("cmd_read_metadata"));
    await p.page.locator(".play-button").click(); // pause
    await waitForCalls(p, (n) => n.includes("cmd_pause"));
    await p.clearCalls();

    const bar = await p.page.locator(".seek__track").boundingBox();
    await p.page.mouse.click(bar.x + bar.width * 0.25, bar.y + bar.height / 2);
    await waitForCalls(p, (n) => n.includes("cmd_seek_seconds"));
    const [{ seconds }] = await callsOf(p, "cmd_seek_seconds");
    assert.ok(Math.abs(seconds - 214.6 * 0.25) < 2, `seek to ${seconds}`);
    // The back end resumes on a seek: the bar shows pause again and the poll runs.
    await p.page.locator(".play-button[aria-label=Pause]").waitFor();
    await waitForCalls(p, (n) => n.includes("cmd_get_state"));

    const volume = await p.page.locator(".volume").boundingBox();
    await p.page.mouse.click(volume.x, volume.y + volume.height / 2);
    await waitForCalls(p, (n) => n.includes("cmd_set_volume"));
    const [{ volume: sent }] = await callsOf(p, "cmd_set_volume");
    assert.equal(sent, 0);
    await p.page.locator(".player-bar__speaker--muted").waitFor();

    const repeat = p.page.locator(".player-bar [aria-label^=Repeat]");
    for (const mode of ["all", "one", "off"]) {
      await repeat.click();
      assert.equal(await repeat.getAttribute("title"), `Repeat: ${mode}`);
    }
    const shuffle = p.page.locator(".player-bar [aria-label=Shuffle]");
    await shuffle.click();
    assert.equal(await shuffle.getAttribute("aria-pressed"), "true");
    await finish(p);
  });
});

describe("equaliser", () => {
  test("a preset is one command; a band move is one band command and shows Custom", async () => {
    const p = await openPage(env, "/index.html", { responses: RESPONSES });
    await go(p, "equaliser");
    const menu = p.page.locator(".eq__menu");
    await menu.locator("option[value=Rock]").waitFor({ state: "attached" });
    await p.clearCalls();
    await menu.selectOption("Rock");
    assert.equal(await p.page.locator("[role=slider][aria-label='31']").getAttribute("aria-valuenow"), "5");
    // A press at a height sets the gain under it (the track runs -12 dB at the bottom to +12 at the top).
    const pressAt = async (label, gainDb) => {
      const box = await p.page.locator(`[role=slider][aria-label='${label}']`).boundingBox();
      const y = box.y + box.height * (1 - (gainDb + 12) / 24);
      await p.page.mouse.click(box.x + box.width / 2, y);
    };
    await pressAt("1k", 3.5);
    await pressAt("Preamp", -2);
    await menu.locator("option[value=Custom]").waitFor({ state: "attached" });
    assert.equal(await menu.inputValue(), "Custom");
    await menu.selectOption("Rock");
    await menu.locator("option[value=Custom]").waitFor({ state: "detached" });
    const sent = (await p.calls()).filter((c) => c.name !== "cmd_get_spectrum").map((c) => [c.name, c.args]);
    assert.deepEqual(sent, [
      ["cmd_apply_preset", { presetName: "Rock" }],
      ["cmd_set_eq_band", { band: 5, gainDb: 3.5 }],
      ["cmd_set_preamp", { preampDb: -2 }],
      ["cmd_apply_preset", { presetName: "Rock" }],
    ]);
    await finish(p);
  });

  test("the spectrum polls every 40 ms while it is shown and plays; paused, until its bars rest at 2 px", async () => {
    const p = await openPage(env, "/index.html", { responses: RESPONSES, clock: true });
    const spectrumCalls = async () => (await p.names()).filter((n) => n === "cmd_get_spectrum").length;
    // Like the back end: the levels hold while playing and fall by 0.6 per answer while paused.
    await p.page.evaluate(() => {
      window.__spectrum = { level: 0, falling: true };
      window.__fake.handlers.cmd_get_spectrum = () => {
        const s = window.__spectrum;
        if (s.falling) s.level *= 0.6;
        return Array(32).fill(s.level);
      };
    });
    const setSpectrum = (level, falling) => p.page.evaluate(([l, f]) => Object.assign(window.__spectrum, { level: l, falling: f }), [level, falling]);
    const tallest = () => p.page.evaluate(() => {
      const canvas = document.querySelector("canvas.spectrum");
      const { data, width, height } = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
      for (let y = 0; y < height; y++)
        for (let x = 0; x < width; x++) if (data[(y * width + x) * 4 + 3] > 0) return (height - y) / (canvas.width / canvas.clientWidth);
      return 0;
    });
    await go(p, "equaliser");
    await p.page.clock.runFor(1000); // the view transition
    await p.page.locator(".spectrum").waitFor();
    await p.page.clock.runFor(400);
    assert.equal(await tallest(), 2); // nothing plays: an answer of silence draws the floor
    await p.clearCalls();
    await p.page.clock.runFor(400);
    assert.equal(await spectrumCalls(), 0); // and nothing is asked while that cannot change

    await go(p, "files");
    await p.page.clock.runFor(1000);
    await (await settledUnderClock(p, p.page.getByRole("button", { name: "Choose folder" }))).click();
    await p.page.clock.runFor(100);
    await setSpectrum(0.5, false);
    await (await settledUnderClock(p, p.page.locator(".file-row").first())).click();
    await p.page.clock.runFor(100);
    await p.page.locator(".play-button[aria-label=Pause]").waitFor();
    await go(p, "equaliser");
    await p.page.clock.runFor(1000);
    await p.page.locator(".spectrum").waitFor();
    await p.clearCalls();
    await p.page.clock.runFor(2000);
    assert.equal(await spectrumCalls(), 50);
    assert.ok((await tallest()) > 90, "the bars stand at 0.9 of 110 px");

    await p.page.locator(".play-button").click(); // pause
    await setSpectrum(0.5, true);
    await p.clearCalls();
    await p.page.clock.runFor(3000);
    const falling = await spectrumCalls();
    assert.ok(falling > 10 && falling < 60, `asked ${falling} times while the bars fell`);
    assert.equal(await tallest(), 2);
    await p.clearCalls();
    await p.page.clock.runFor(400);
    assert.equal(await spectrumCalls(), 0);

    await setSpectrum(0.5, false);
    await p.page.locator(".play-button").click();
    await p.page.clock.runFor(400);
    assert.ok((await spectrumCalls()) > 0);
    assert.ok((await tallest()) > 2, "playing again, the bars rise");
    await p.page.locator(".play-button").click();
    await p.page.clock.runFor(100);
    await go(p, "radio");
    await p.page.clock.runFor(1000); // lets the view leave
    await p.page.locator(".spectrum").waitFor({ state: "detached" });
    await p.clearCalls();
    await p.page.clock.runFor(400);
    assert.deepEqual(await p.names(), []);
    await finish(p);
  });

  test("the spectrum canvas is drawn only when a bar moves and while it is in sight", async () => {
    const p = await openPage(env, "/index.html", { responses: RESPONSES, clock: true });
    // Every clear of a canvas is one drawing of the bars.
    await p.page.evaluate(() => {
      window.__draws = 0;
      const clear = CanvasRenderingContext2D.prototype.clearRect;
      CanvasRenderingContext2D.prototype.clearRect = function (...args) {
        window.__draws += 1;
        return clear.apply(this, args);
      };
      window.__level = 0.4;
      window.__fake.handlers.cmd_get_spectrum = () => Array(32).fill(window.__level);
    });
    const draws = () => p.page.evaluate(() => window.__draws);
    const bars = () => p.page.evaluate(() => {
      const canvas = document.querySelector("canvas.spectrum");
      const { data, width, height } = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
      for (let y = 0; y < height; y++) if (data[(y * width + 1) * 4 + 3] > 0) return Math.round((height - y) / (canvas.width / canvas.clientWidth));
      return 0;
    });
    await go(p, "files");
    await p.page.clock.runFor(1000);
    await (await settledUnderClock(p, p.page.getByRole("button", { name: "Choose folder" }))).click();
    await p.page.clock.runFor(100);
    await (await settledUnderClock(p, p.page.locator(".file-row").first())).click();
    await p.page.clock.runFor(100);
    await p.page.locator(".play-button[aria-label=Pause]").waitFor();
    await go(p, "nowplaying");
    await p.page.clock.runFor(1000);
    const canvas = p.page.locator("canvas.spectrum");
    await canvas.evaluate((c) => c.scrollIntoView({ block: "center" }));
    await p.page.clock.runFor(3000); // the bars settle at 0.72 of 160 px
    assert.ok(Math.abs((await bars()) - 115.2) <= 1);
    let before = await draws();
    await p.page.clock.runFor(1000); // 25 answers, the same levels
    assert.equal(await draws(), before, "unchanged bars are not drawn again");

    // Scrolled out of sight the canvas is left alone and no levels are asked; back in sight the
    // display asks at once and the bars catch up with the newest levels.
    await p.page.locator(".layout__main").evaluate((main) => main.scrollTo(0, 0));
    await p.page.evaluate(() => document.querySelector(".now-playing").append(Object.assign(document.createElement("div"), { style: "height: 3000px" })));
    await canvas.evaluate((c) => c.closest(".layout__main").scrollTo(0, c.closest(".layout__main").scrollHeight));
    await p.page.clock.runFor(200);
    before = await draws();
    await p.clearCalls();
    await p.page.evaluate(() => (window.__level = 0.2));
    await p.page.clock.runFor(3000);
    assert.equal(await draws(), before, "nothing is drawn out of sight");
    assert.ok(!(await p.names()).includes("cmd_get_spectrum"), "nothing is asked out of sight");
    await canvas.evaluate((c) => c.scrollIntoView({ block: "center" }));
    // The page learns of it at its next rendering, which the fake clock does not drive.
    const deadline = Date.now() + 5000;
    while (!(await p.names()).includes("cmd_get_spectrum")) {
      assert.ok(Date.now() < deadline, "in sight again, the display asks at once");
      await p.page.waitForTimeout(20);
    }
    await p.page.clock.runFor(3000);
    assert.ok(Math.abs((await bars()) - 57.6) <= 1, "in sight again, the bars settle at 0.36 of 160 px");
    await finish(p);
  });
});

describe("full screen", () => {
  test("opens from Now Playing and Ctrl+F; only its close button hides it", async () => {
    const p = await openPage(env, "/index.html", { responses: RESPONSES });
    await go(p, "nowplaying");
    assert.equal(await p.page.getByRole("button", { name: "Play full screen" }).isDisabled(), true);
    await p.page.locator(".np__art").click(); // also without a track
    const screen = p.page.getByRole("dialog", { name: "Full-screen player" });
    await screen.getByText("Pick a track").waitFor();
    await screen.getByText("No artwork").waitFor();
    await p.page.keyboard.press("Escape");
    await p.page.waitForTimeout(200);
    assert.equal(await screen.count(), 1);
    await screen.getByRole("button", { name: "close" }).click();
    await screen.waitFor({ state: "detached" });
    await p.page.keyboard.press("Control+f");
    await screen.waitFor();
    await screen.getByRole("button", { name: "close" }).click();
    await screen.waitFor({ state: "detached" });
    await finish(p);
  });
});

describe("screenshots", () => {
  test("each player view with real-looking data, in both themes", async () => {
    for (const theme of ["dark", "light"]) {
      const p = await openPage(env, "/index.html", {
        responses: { ...RESPONSES, cmd_get_state: { value: snapshot(81.2) } },
        storage: { "vevozodid.theme": theme },
        reducedMotion: "no-preference",
      });
      await animateSpectrum(p);
      await withFolder(p);
      await p.page.locator(".file-row").first().click();
      await waitForCalls(p, (n) => n.includes("cmd_get_state"));
      await p.page.locator(".player-bar__title").getByText("Low Tide").waitFor();
      await p.page.mouse.move(700, 5);
      await holdsStill(p);
      await p.page.screenshot({ path: shotPath(`files-${theme}`) });
      await go(p, "nowplaying");
      await p.page.locator(".np__title").getByText("Low Tide").waitFor();
      await p.page.mouse.move(700, 5);
      await holdsStill(p);
      await p.page.screenshot({ path: shotPath(`nowplaying-${theme}`) });
      await p.page.getByRole("tab", { name: "Up next" }).click();
      await p.page.locator(".layout__main").evaluate((el) => el.scrollTo(0, el.scrollHeight));
      await holdsStill(p);
      await p.page.screenshot({ path: shotPath(`nowplaying-queue-${theme}`) });
      await go(p, "equaliser");
      await p.page.locator(".eq__menu").selectOption("Vocal");
      await p.page.mouse.move(700, 5);
      await holdsStill(p);
      await p.page.screenshot({ path: shotPath(`equaliser-${theme}`) });
      await p.page.keyboard.press("Control+f");
      await p.page.getByRole("dialog", { name: "Full-screen player" }).waitFor();
      await holdsStill(p);
      await p.page.screenshot({ path: shotPath(`fullscreen-${theme}`) });
      await finish(p);
    }
  });
});
