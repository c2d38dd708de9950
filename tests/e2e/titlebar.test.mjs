// The title bar and the wallet's first run in the real window, in every interface language: a
// backup of more wallets than a restore takes says so, a long wallet name gives way before any
// control of a 720x480 window's title bar leaves it, the wallet chip reads at 4.5:1 in both themes,
// and the document's language is the interface's.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { findWindow, startWindowManager, xdo } from "./desktop.mjs";
import { CONTRAST_WALK, coloursSettled } from "./contrast.mjs";
import { freshHome, startConfigured } from "./webdriver.mjs";

const out = process.env.VZ_E2E_OUT;
const tmp = process.env.VZ_E2E_TMP;
const LANGUAGES = ["en", "ko", "ja", "zh", "es", "fr", "de", "it"];
const NAME = "Portefeuille commun des vacances d’été en Bretagne 2026";
const BACKUP = `${tmp}/titlebar-1001.zovezada`;
const BACKUP_PASSWORD = "backup-pass";
let wm;
let session;

async function resizeMain(width, height) {
  const main = await findWindow("^VevoZodid$", "--pid", session.programPid());
  xdo("windowsize", main, width, height);
  await session.waitFor(`return innerWidth === arguments[0] && innerHeight === arguments[1];`, { args: [width, height] });
}

// The page in another language, as a restart in it shows it.
async function useLanguage(code) {
  await session.exec(`localStorage.setItem("vevozodid.lang", arguments[0]); window.__old = true; setTimeout(() => location.reload(), 0);`, [code]);
  await session.waitFor(`return !window.__old && !!document.querySelector(".titlebar");`);
}

async function openWallet() {
  await session.exec(`document.querySelector("button[data-workspace=wallet]").click();`);
}

const shot = async (name) => writeFileSync(`${out}/${name}.png`, await session.screenshot());

before(async () => {
  execFileSync(process.env.VZ_BACKUP_FIXTURE, [BACKUP, "1001", BACKUP_PASSWORD]);
  wm = await startWindowManager();
  const dialogs = LANGUAGES.map(() => BACKUP);
  session = await startConfigured("titlebar", { dialogs }, { env: freshHome("titlebar") });
  await resizeMain(720, 480);
});

after(async () => {
  await session?.quit();
  wm?.kill();
});

test("a backup of 1001 wallets restored at the first run names the limit of 1000, in every language", async () => {
  for (const code of LANGUAGES) {
    await useLanguage(code);
    await openWallet();
    await session.click(`//*[contains(@class, "wl-setup")]//button[contains(@class, "wl-btn-text")]`);
    const field = (n) => `(//*[contains(@class, "wl-setup")]//input[@type="password"])[${n}]`;
    await session.type(field(1), BACKUP_PASSWORD);
    await session.type(field(2), "vault-pass-1");
    await session.type(field(3), "vault-pass-1");
    await session.click(`//*[contains(@class, "wl-setup")]//button[contains(@class, "wl-btn-primary")]`);
    const shown = await session.waitForText(`//*[contains(@class, "wl-setup")]//*[contains(@class, "wl-error")]`,
      (t) => t !== "", `the restore's message in ${code}`);
    assert.notEqual(shown, "TOO_MANY_WALLETS", code);
    assert.match(shown, /1000/, code);
    if (code === "en") assert.equal(shown, "This backup holds more than 1000 wallets, the most one restore can add. Nothing was restored.");
    await shot(`titlebar-restore-limit-${code}`);
  }
  // Nothing was restored: the vault is still empty.
  assert.equal((await session.invoke("cmd_wallet_status")).value.initialized, false);
});

// Every control of the title bar, each inside the window and none over the next; the chip's name,
// whether it is cut with an ellipsis.
const TITLE_BAR = `
  const parts = [...document.querySelector(".titlebar").children].filter((e) => !e.classList.contains("titlebar__spacer"));
  const controls = [...document.querySelectorAll(".titlebar button, .titlebar input")];
  const boxes = [...parts, ...controls].map((e) => ({ name: e.className || e.tagName, r: e.getBoundingClientRect() }));
  const outside = boxes.filter(({ r }) => r.width < 1 || r.left < 0 || r.right > innerWidth).map((b) => b.name);
  const overlapping = parts.filter((e, i) => i > 0 && e.getBoundingClientRect().left < parts[i - 1].getBoundingClientRect().right - 0.5)
    .map((e) => e.className);
  const name = document.querySelector(".wallet-chip__name");
  return { outside, overlapping, chip: !!document.querySelector(".wallet-chip"), lang: document.documentElement.lang,
           cut: name ? name.scrollWidth > name.clientWidth && getComputedStyle(name).textOverflow === "ellipsis" : null };`;

test("with a 55-character wallet name every title-bar control stays inside a 720x480 window in every language", async () => {
  assert.equal(NAME.length, 55);
  const made = await session.invoke("cmd_wallet_import_private_key",
    { name: NAME, privateKey: "4c0883a69102937d6231471b4bf6ba4fb1b5c5ef5d5f6a5a2ce5c0b8d3b6a1e2", password: "vault-pass-1" });
  assert.equal(made.ok, true, JSON.stringify(made));
  const found = {};
  for (const code of LANGUAGES) {
    await useLanguage(code);
    found[`${code} player`] = await session.exec(TITLE_BAR);
    await openWallet();
    await session.waitFor(`return !!document.querySelector(".wallet-chip");`);
    found[`${code} wallet`] = await session.exec(TITLE_BAR);
    await shot(`titlebar-720x480-${code}`);
  }
  for (const [where, bar] of Object.entries(found)) {
    assert.deepEqual([bar.outside, bar.overlapping], [[], []], where);
    assert.equal(bar.lang, where.split(" ")[0], `the document's language in ${where}`);
    if (where.endsWith("wallet")) assert.equal(bar.cut, true, `the chip's name is cut with an ellipsis in ${where}`);
  }
  // Chosen in Settings, a language is the document's at once.
  await session.exec(`document.querySelector(".titlebar [title=Settings]").click();`);
  await session.waitFor(`return !!document.querySelector(".settings__select");`);
  await session.exec(`const s = document.querySelector(".settings__select"); s.value = "de";
                      s.dispatchEvent(new Event("change", { bubbles: true }));`);
  await session.waitFor(`return document.documentElement.lang === "de";`);
});

test("the wallet chip reads at 4.5:1 or more in both themes", async () => {
  await useLanguage("en");
  await resizeMain(1280, 800);
  await openWallet();
  await session.waitFor(`return !!document.querySelector(".wallet-chip__address");`);
  const offenders = {};
  for (const theme of ["dark", "light"]) {
    await session.exec(`document.documentElement.setAttribute("data-theme", arguments[0]);`, [theme]);
    await coloursSettled(session);
    const found = await session.exec(CONTRAST_WALK, [".titlebar", 4.5]);
    assert.ok(found.checked > 0, theme);
    offenders[theme] = found.offenders;
    await shot(`titlebar-chip-${theme}`);
  }
  assert.deepEqual(offenders, { dark: [], light: [] });
});
