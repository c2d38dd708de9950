// Settings, Player Info, the keyboard shortcuts with their reference card, and the first start's
// welcome, in Chromium with the fake bridge.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { launch, openPage, shotPath, waitForCalls } from "./harness.mjs";

const NETWORKS = [
  {
    key: "amoy", name: "Polygon Amoy", chain_id: 80002, rpc: "https://rpc-amoy.polygon.technology",
    explorer: "https://amoy.polygonscan.com", native_symbol: "POL",
    wexa_token: "0x5FbDB2315678afecb367f032d93F642f64180aa3", testnet: true,
  },
  {
    key: "polygon", name: "Polygon", chain_id: 137, rpc: "https://polygon-rpc.com",
    explorer: "https://polygonscan.com", native_symbol: "POL", wexa_token: null, testnet: false,
  },
];
const MESSAGE = "VevoZodid encryption key\n\nSign this message to derive the key that wallet-gated tracks are sealed to.";
const RESPONSES = {
  cmd_auth_required: { value: false },
  cmd_app_info: { value: { app_version: "0.1.0", shell_version: "2.50.6", platform: "linux", arch: "x86_64", build_profile: "release" } },
  cmd_wallet_networks: { value: NETWORKS },
  cmd_encryption_message: { value: MESSAGE },
  cmd_logout: { value: null },
  cmd_toggle_mini: { value: null },
  cmd_play_file: { value: null },
  cmd_read_metadata: { error: "no tags" },
  cmd_pause: { value: null },
  cmd_resume: { value: null },
  cmd_seek_seconds: { value: null },
  cmd_set_volume: { value: null },
  cmd_get_state: { value: { track_id: null, source: "None", position_seconds: 1, duration_seconds: 200, is_playing: true, volume: 0.8, eq_bands: Array(10).fill(0), preset_name: "Flat", finished: false } },
};

let env;
before(async () => (env = await launch()));
after(async () => env?.close());

const open = (config = {}) => openPage(env, "/index.html", { ...config, responses: { ...RESPONSES, ...config.responses } });
const theme = (p) => p.page.evaluate(() => document.documentElement.dataset.theme);
const stored = (p, key) => p.page.evaluate((k) => localStorage.getItem(k), key);
const callsOf = async (p, name) => (await p.calls()).filter((c) => c.name === name).map((c) => c.args);
const openSettings = (p) => p.page.locator("button[title=Settings]").click();

async function finish(p) {
  assert.deepEqual(p.problems, []);
  await p.close();
}

async function waitUntil(check, what, timeoutMs = 5000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

describe("settings", () => {
  test("the theme: stored and applied, auto follows the system, an unknown value is auto", async () => {
    const p = await open({ colorScheme: "light", storage: { "vevozodid.theme": "blue" } });
    assert.equal(await theme(p), "light");
    await p.page.emulateMedia({ colorScheme: "dark" });
    await waitUntil(async () => (await theme(p)) === "dark", "auto to follow the system to dark");

    await openSettings(p);
    const choice = (name) => p.page.getByRole("radio", { name });
    assert.equal(await choice("Auto").getAttribute("aria-checked"), "true");
    await choice("Light").click();
    assert.equal(await stored(p, "vevozodid.theme"), "light");
    assert.equal(await theme(p), "light");
    // A fixed choice ignores the system.
    await p.page.emulateMedia({ colorScheme: "light" });
    await p.page.emulateMedia({ colorScheme: "dark" });
    assert.equal(await theme(p), "light");
    const pill = await choice("Light").evaluate((el) => [getComputedStyle(el).backgroundColor, getComputedStyle(el).color]);
    assert.deepEqual(pill, ["rgb(181, 137, 107)", "rgb(0, 0, 0)"]);

    await choice("Auto").click();
    assert.equal(await theme(p), "dark");
    await p.page.emulateMedia({ colorScheme: "light" });
    await waitUntil(async () => (await theme(p)) === "light", "auto to follow the system to light");

    await choice("Dark").click();
    await p.page.reload();
    await p.page.locator(".titlebar").waitFor();
    assert.equal(await theme(p), "dark");
    await finish(p);
  });

  test("the language selector lists the eight languages and switches the page", async () => {
    const p = await open();
    await openSettings(p);
    const select = p.page.locator(".settings__select");
    // The view arrives with its chunk; the list is read once it is on screen.
    await select.waitFor();
    assert.deepEqual(
      await select.locator("option").evaluateAll((os) => os.map((o) => `${o.value}:${o.textContent}`)),
      ["en:English", "ko:한국어", "ja:日本語", "zh:中文", "es:Español", "fr:Français", "de:Deutsch", "it:Italiano"],
    );
    await select.selectOption("fr");
    await p.page.getByRole("heading", { name: "Réglages" }).waitFor();
    assert.equal(await stored(p, "vevozodid.lang"), "fr");
    assert.equal(await select.inputValue(), "fr");
    await finish(p);
  });

  test("sign-out logs out, then the whole page loads anew; stored settings stay, the queue does not", async () => {
    const p = await open({ storage: { "vevozodid.lang": "de" } });
    await p.drag("drop", ["/music/One.mp3"]);
    await p.page.locator(".player-bar").getByText("One").waitFor();
    await p.page.evaluate(() => {
      window.__beforeReload = true;
      // The record outlives the reload that the answer starts.
      window.__fake.handlers.cmd_logout = () => {
        sessionStorage.setItem("logout-called", "yes");
        return null;
      };
    });
    await openSettings(p);
    await p.page.getByRole("button", { name: "Abmelden" }).click();
    await waitUntil(() => p.page.evaluate(() => !window.__beforeReload && document.querySelector(".titlebar")), "the reload");
    assert.equal(await p.page.evaluate(() => sessionStorage.getItem("logout-called")), "yes");
    assert.equal(await stored(p, "vevozodid.lang"), "de");
    assert.equal(await p.page.locator(".player-bar").getByText("One").count(), 0);
    await finish(p);
  });

  test("the encryption-key panel: the message, a trimmed signature, the key, copying, and raw errors", async () => {
    const p = await open();
    await p.page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: env.origin });
    await p.page.evaluate(() => {
      window.__fake.handlers.cmd_derive_pubkey = ({ signature }) => {
        if (signature === "0xbad") throw "invalid signature: odd length";
        return "9f".repeat(32);
      };
    });
    await openSettings(p);
    const panel = p.page.locator(".mek");
    await waitUntil(async () => (await panel.locator(".mek__message").textContent()) === MESSAGE, "the message to sign");
    const derive = panel.getByRole("button", { name: "Derive public key" });
    const signature = panel.locator("textarea");
    await signature.fill("  \n\t ");
    assert.equal(await derive.isDisabled(), true);
    // Typing in the field is not a shortcut: no mute, no skip.
    await signature.press("m");
    await signature.press("ArrowLeft");
    assert.deepEqual(await callsOf(p, "cmd_set_volume"), []);

    await signature.fill("\n  0x1234abcd  \n");
    await derive.click();
    await panel.locator(".mek__key").getByText("9f".repeat(32)).waitFor();
    assert.deepEqual(await callsOf(p, "cmd_derive_pubkey"), [{ signature: "0x1234abcd" }]);
    await panel.getByRole("button", { name: "Copy" }).click();
    await panel.getByRole("button", { name: "Copied" }).waitFor();
    assert.equal(await p.page.evaluate(() => navigator.clipboard.readText()), "9f".repeat(32));
    await panel.getByRole("button", { name: "Copy" }).waitFor();

    await signature.fill("0xbad");
    await derive.click();
    await panel.getByText("invalid signature: odd length", { exact: true }).waitFor();
    assert.equal(await panel.locator(".mek__key").count(), 0);
    await finish(p);

    const failing = await open({ responses: { cmd_encryption_message: { error: "no message" } } });
    await openSettings(failing);
    await waitForCalls(failing, (names) => names.includes("cmd_encryption_message"));
    assert.equal(await failing.page.locator(".mek__message").textContent(), "…");
    await finish(failing);
  });
});

describe("player info", () => {
  const rows = (p) =>
    p.page.locator(".player-info__row").evaluateAll((rs) =>
      rs.map((r) => [r.querySelector(".player-info__label").textContent, r.querySelector(".player-info__value").textContent]),
    );
  const openInfo = (p) => p.page.locator(".rail__item[data-view=about]").click();

  test("the build's values and the test network", async () => {
    const p = await open();
    await openInfo(p);
    await p.page.getByText("Testnet deployment").waitFor();
    assert.deepEqual(await rows(p), [
      ["Version", "v0.1.0 (beta)"],
      ["Build", "release"],
      ["Platform", "linux · x86_64"],
      ["Engine", "WebKitGTK 2.50.6"],
      ["Network", "Polygon Amoy (testnet)"],
      ["Chain ID", "80002"],
      ["Native token", "POL"],
      ["WexaToken", "0x5FbDB2315678afecb367f032d93F642f64180aa3"],
      ["RPC", "https://rpc-amoy.polygon.technology"],
      ["Explorer", "https://amoy.polygonscan.com"],
    ]);
    await finish(p);
  });

  test("failures: the error line and dots; no test network, no section", async () => {
    const p = await open({
      responses: {
        cmd_app_info: { error: "shell gone" },
        cmd_wallet_networks: { value: [{ ...NETWORKS[1] }] },
      },
    });
    await openInfo(p);
    await p.page.getByText("Could not load player info: shell gone").waitFor();
    await waitForCalls(p, (names) => names.includes("cmd_wallet_networks"));
    assert.deepEqual(await rows(p), [["Version", "…"], ["Build", "…"], ["Platform", "…"], ["Engine", "…"]]);
    assert.equal(await p.page.getByText("Testnet deployment").count(), 0);
    await finish(p);
  });
});

describe("shortcuts", () => {
  // Whether the page kept the browser from acting on the last key press.
  const watchDefaults = (p) =>
    p.page.evaluate(() => {
      window.__prevented = [];
      window.addEventListener("keydown", (e) => {
        if (!["Control", "Shift", "Alt", "Meta"].includes(e.key)) window.__prevented.push(`${e.key}:${e.defaultPrevented}`);
      });
    });

  test("every listed shortcut does what the card says", async () => {
    const p = await open();
    await p.drag("drop", ["/music/One.mp3", "/music/Two.mp3"]);
    await p.page.locator(".player-bar").getByText("One").waitFor();
    await p.page.locator(".layout__main").click({ position: { x: 5, y: 5 } });
    await watchDefaults(p);
    const kb = p.page.keyboard;

    await kb.press("Space");
    await waitForCalls(p, (n) => n.includes("cmd_pause"));
    await kb.press("ArrowRight");
    await p.page.locator(".player-bar").getByText("Two").waitFor();
    await kb.press("ArrowLeft");
    await waitUntil(async () => (await callsOf(p, "cmd_play_file")).at(-1)?.path === "/music/One.mp3" ||
      (await callsOf(p, "cmd_seek_seconds")).length > 0, "a step back");

    await p.clearCalls();
    for (const key of ["ArrowUp", "ArrowUp", "ArrowDown", "m", "m"]) await kb.press(key);
    await waitUntil(async () => (await callsOf(p, "cmd_set_volume")).length === 5, "five volume changes");
    assert.deepEqual((await callsOf(p, "cmd_set_volume")).map((a) => a.volume), [0.85, 0.9, 0.85, 0, 0.85]);

    await kb.press("Control+m");
    await waitForCalls(p, (n) => n.includes("cmd_toggle_mini"));
    await kb.press("Control+l");
    await p.page.locator('.rail__item--active[data-view="library"]').waitFor();
    await kb.press("Control+r");
    await p.page.locator('.rail__item--active[data-view="radio"]').waitFor();
    await kb.press("Control+,");
    await p.page.getByRole("heading", { name: "Settings" }).waitFor();
    await kb.press("Control+f");
    await p.page.locator(".fullscreen").waitFor();

    // The card opens above the full-screen player; Escape closes the card only.
    await kb.press("Control+/");
    const card = p.page.getByRole("dialog", { name: "Shortcuts" });
    await card.waitFor();
    const sections = await card.locator("section").evaluateAll((ss) =>
      ss.map((s) => [s.querySelector("h3").textContent, [...s.querySelectorAll("li")].map((li) => `${li.querySelector("kbd").textContent}=${li.firstChild.textContent}`)]),
    );
    assert.deepEqual(sections, [
      ["Playback", ["Space=Play / Pause", "→=Next track", "←=Previous track", "↑ / ↓=Volume up / down", "M=Mute toggle"]],
      ["View", ["Cmd / Ctrl + F=Open Now Playing full screen", "Cmd / Ctrl + M=Toggle mini-widget mode", "Cmd / Ctrl + L=Focus library", "Cmd / Ctrl + R=Open Radio"]],
      ["App", ["Cmd / Ctrl + ,=Settings", "Cmd / Ctrl + /=Show this overlay", "Cmd / Ctrl + Q=Quit"]],
    ]);
    await p.page.screenshot({ path: shotPath("shortcuts-over-fullscreen") });
    await kb.press("Escape");
    await card.waitFor({ state: "detached" });
    assert.equal(await p.page.locator(".fullscreen").count(), 1);

    await p.page.evaluate(() => (window.close = () => (window.__closed = true)));
    await kb.press("Control+q");
    assert.equal(await p.page.evaluate(() => window.__closed), true);

    // The web view's own keys never act, wherever the focus is.
    await p.page.evaluate(() => (window.__prevented = []));
    const web = ["F5", "Control+Shift+R", "Control+w", "Control+p", "Control+=", "Control+-", "Control+0"];
    for (const key of web) await kb.press(key);
    await p.page.locator(".fs-close").click();
    await p.page.locator(".search__input").focus();
    for (const key of web) await kb.press(key);
    const prevented = await p.page.evaluate(() => window.__prevented);
    assert.equal(prevented.length, web.length * 2);
    assert.deepEqual(prevented.filter((e) => !e.endsWith(":true")), []);
    await finish(p);
  });

  test("the card opens and closes from a text field, with Escape, the close button and a click outside", async () => {
    const p = await open();
    const card = p.page.getByRole("dialog", { name: "Shortcuts" });
    const search = p.page.locator(".search__input");
    await search.focus();
    await search.press("Control+/");
    await card.waitFor();
    await search.press("Control+/");
    await card.waitFor({ state: "detached" });
    // Space in the field is typed, not a play toggle.
    await search.press("Space");
    assert.equal(await search.inputValue(), " ");

    await search.press("Control+/");
    await card.waitFor();
    await search.press("Escape");
    await card.waitFor({ state: "detached" });
    await p.page.keyboard.press("Control+/");
    await card.getByRole("button", { name: "close" }).click();
    await card.waitFor({ state: "detached" });
    await p.page.keyboard.press("Control+/");
    await p.page.locator(".shortcuts").click({ position: { x: 8, y: 8 } });
    await card.waitFor({ state: "detached" });
    await finish(p);
  });
});

describe("onboarding", () => {
  const layer = (p) => p.page.locator(".onboarding");
  const step = (p) => layer(p).getAttribute("data-step");
  const next = (p) => layer(p).locator(".onboarding__next");
  const waitStep = (p, n) => waitUntil(async () => (await step(p)) === String(n), `step ${n}`);

  test("five steps, dots jump, the last button completes with the time; later starts skip it", async () => {
    const startedAt = Date.now();
    const p = await open({ firstStart: true });
    await layer(p).waitFor();
    assert.equal(await step(p), "1");
    assert.equal(await layer(p).getByRole("heading").textContent(), "Built for listeners who care.");
    assert.match(await next(p).textContent(), /^Continue/);
    await next(p).click();
    await waitStep(p, 2);
    await layer(p).locator(".onboarding__dot").nth(2).click();
    await waitStep(p, 3);
    await layer(p).locator(".onboarding__dot").first().click();
    await waitStep(p, 1);
    assert.match(await next(p).textContent(), /^Continue/);
    const dots = await layer(p).locator(".onboarding__dot").evaluateAll((ds) => ds.map((d) => d.getBoundingClientRect().width));
    assert.deepEqual(dots, [24, 6, 6, 6, 6]);
    for (let n = 2; n <= 5; n++) {
      await next(p).click();
      await waitStep(p, n);
    }
    await layer(p).getByRole("heading", { name: "Let's listen." }).waitFor();
    assert.match(await next(p).textContent(), /^Start listening/);
    assert.equal(await stored(p, "vevozodid.onboarding.completed"), null);
    await next(p).click();
    await layer(p).waitFor({ state: "detached" });
    const record = await stored(p, "vevozodid.onboarding.completed");
    assert.match(record, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    assert.ok(Date.parse(record) >= startedAt && Date.parse(record) <= Date.now(), record);

    await p.page.reload();
    await p.page.locator(".titlebar").waitFor();
    assert.equal(await layer(p).count(), 0);
    await finish(p);
  });

  test("skip completes from any step; an empty record shows it again", async () => {
    const p = await open({ firstStart: true, storage: { "vevozodid.onboarding.completed": "" } });
    await layer(p).waitFor();
    await next(p).click();
    await waitStep(p, 2);
    await layer(p).getByRole("button", { name: "Skip" }).click();
    await layer(p).waitFor({ state: "detached" });
    assert.match(await stored(p, "vevozodid.onboarding.completed"), /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    await finish(p);
  });
});

test("screenshots: Settings, Player Info, the shortcuts card and a welcome step in both themes", async () => {
  for (const mode of ["dark", "light"]) {
    const p = await open({ firstStart: true, storage: { "vevozodid.theme": mode } });
    await p.page.locator(".onboarding").waitFor();
    await p.page.locator(".onboarding__next").click();
    await p.page.locator(".onboarding").getByRole("heading", { name: "Add your music." }).waitFor();
    await waitUntil(() => p.page.evaluate(() => getComputedStyle(document.querySelector(".onboarding__step")).opacity === "1"), "the step to settle");
    await p.page.screenshot({ path: shotPath(`onboarding-${mode}`) });
    await p.page.getByRole("button", { name: "Skip" }).click();
    await p.page.locator(".onboarding").waitFor({ state: "detached" });
    await openSettings(p);
    await p.page.locator(".mek__message").getByText("VevoZodid encryption key").waitFor();
    await p.page.screenshot({ path: shotPath(`settings-page-${mode}`) });
    await p.page.locator(".mek").scrollIntoViewIfNeeded();
    await p.page.screenshot({ path: shotPath(`settings-key-panel-${mode}`) });
    await p.page.locator(".rail__item[data-view=about]").click();
    await p.page.getByText("Testnet deployment").waitFor();
    assert.equal(await p.page.locator(".layout__main").evaluate((m) => m.scrollTop), 0);
    await p.page.mouse.move(700, 300);
    await p.page.screenshot({ path: shotPath(`player-info-${mode}`) });
    await p.page.keyboard.press("Control+/");
    await p.page.getByRole("dialog", { name: "Shortcuts" }).waitFor();
    await p.page.screenshot({ path: shotPath(`shortcuts-${mode}`) });
    await finish(p);
  }
});
