// The wallet workspace in the real window. A vault sealed beforehand under a known password is
// unlocked through the form, shown in the chip and locked again. Then a whole journey against a
// local chain: a wallet created through the setup form, locked and unlocked, funded, a contact
// paid, the transfer in the activity, a backup exported and restored into a fresh home.
// Screenshots of each section in both themes.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { Session, freshHome } from "./webdriver.mjs";
import { ethers, startChain, until } from "./chain-rig.mjs";
import { openSection as openSectionOf, typeInto, useLanguage as useLanguageOf } from "./wallet-page.mjs";

const require = createRequire(new URL("../wallet/oracle/package.json", import.meta.url));
const { Wallet } = require("ethers");

const PASSWORD = "correct horse battery";
const KEY = "4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318";
const ID = "6f1c2a1e-8d3b-4c55-9a10-3f7e2b9d0c11";
let session;
let address;

/** A vault of one wallet, sealed under PASSWORD the way the program stores it. */
function sealVault(home) {
  const wallet = new Wallet("0x" + KEY);
  address = wallet.address;
  const base = join(home, ".vevozodid");
  mkdirSync(join(base, "wallets"), { recursive: true, mode: 0o700 });
  chmodSync(base, 0o700);
  chmodSync(join(base, "wallets"), 0o700);
  const keystore = join(base, "wallets", `${ID}.keystore`);
  writeFileSync(keystore, wallet.encryptSync(PASSWORD, { scrypt: { N: 1024 } }), { mode: 0o600 });
  const registry = {
    active_id: ID,
    active_network: "amoy",
    wallets: [{ id: ID, name: "Tour fund", address, kind: "privkey", created_at: "2026-01-31T12:00:00Z" }],
    explorer_api_key: null,
    address_book: [],
    auto_lock_minutes: 5,
  };
  writeFileSync(join(base, "wallets.json"), JSON.stringify(registry, null, 2), { mode: 0o600 });
}

async function shot(name) {
  writeFileSync(join(process.env.VZ_E2E_OUT, `${name}.png`), await session.screenshot());
}

const click = (selector) => session.exec(`document.querySelector(arguments[0]).click(); return true;`, [selector]);
const type = (selector, text) => typeInto(session, selector, text);
const textOf = (selector) => session.exec(`return document.querySelector(arguments[0])?.innerText ?? null;`, [selector]);

const useLanguage = (code) => useLanguageOf(session, code);

/** Reloads the page in the given theme. */
async function useTheme(theme) {
  await session.exec(`localStorage.setItem("vevozodid.theme", arguments[0]); window.__old = true; setTimeout(() => location.reload(), 0); return true;`, [theme]);
  // The old page answers until the new one replaces it: wait for a page without the mark.
  await session.waitFor(
    `return !window.__old && document.readyState === "complete" && !!document.querySelector("button[data-workspace=wallet]");`,
  );
}

describe("a vault sealed beforehand", () => {
  before(async () => {
    sealVault(process.env.HOME);
    // The nodes point at a closed port: balances fail and the card says so.
    const config = `${process.env.VZ_E2E_TMP}/wallet-config.json`;
    writeFileSync(config, JSON.stringify({ rpc: { amoy: "http://127.0.0.1:9/", polygon: "http://127.0.0.1:9/" } }));
    session = await Session.start({ binary: process.env.VZ_BINARY, args: ["--test-config", config] });
    await session.waitFor(`return document.readyState === "complete" && !!window.__vevozodid;`);
  });

  after(async () => session?.quit());

  test("unlock through the form, the chip, lock from the wallets section", async () => {
    await useTheme("dark");
    await click("button[data-workspace=wallet]");
    await session.waitFor(`return !!document.querySelector("input[placeholder='Vault password']");`);
    await shot("wallet-unlock-dark");
    await type("input[placeholder='Vault password']", "not the password");
    await click(".wl-unlock .wl-btn-primary");
    await session.waitFor(`return document.querySelector(".wl-unlock .wl-error")?.innerText === "Wrong password.";`);

    await type("input[placeholder='Vault password']", PASSWORD);
    await click(".wl-unlock .wl-btn-primary");
    await session.waitFor(`return document.querySelector(".wl-active__name")?.innerText === "Tour fund";`);
    assert.equal(await textOf(".wl-code"), address);
    await session.waitFor(`return document.querySelector(".wallet-chip")?.title === arguments[0];`, { args: [address] });
    await session.waitFor(`return !!document.querySelector(".wl-active .wl-error");`);
    const page = await session.exec(`return document.documentElement.outerHTML;`);
    assert.ok(!page.includes(PASSWORD), "the password stays out of the page");
    await shot("wallet-overview-dark");

    await click(".rail__item[data-view=wallets]");
    await session.waitFor(`return !!document.querySelector(".wl-wallet");`);
    await shot("wallet-wallets-dark");
    const lock = await session.exec(
      `const b = [...document.querySelectorAll(".wl-page button")].find((e) => e.innerText.trim() === "Lock vault"); b.click(); return !!b;`,
    );
    assert.ok(lock);
    await session.waitFor(`return !!document.querySelector("input[placeholder='Vault password']");`);
    // The chip's next poll sees the locked vault.
    await session.waitFor(`return !document.querySelector(".wallet-chip");`, { timeoutMs: 8000 });
    assert.deepEqual(await session.invoke("cmd_wallet_status").then((a) => a.value.unlocked), false);
  });

  test("the same screens in the light theme", async () => {
    await useTheme("light");
    await click("button[data-workspace=wallet]");
    await session.waitFor(`return !!document.querySelector("input[placeholder='Vault password']");`);
    await shot("wallet-unlock-light");
    await type("input[placeholder='Vault password']", PASSWORD);
    await click(".wl-unlock .wl-btn-primary");
    await session.waitFor(`return document.querySelector(".wl-active__name")?.innerText === "Tour fund";`);
    await shot("wallet-overview-light");
    for (const id of ["send", "receive", "contacts", "backup"]) {
      await click(`.rail__item[data-view=${id}]`);
      await session.waitFor(`return !!document.querySelector(".wl-page__title");`);
      await shot(`wallet-${id}-light`);
    }
  });
});

/** Clicks the first element under `scope` whose text is `label`. */
const clickText = async (scope, label) =>
  assert.ok(
    await session.exec(
      `const b = [...document.querySelectorAll(arguments[0])].find((e) => e.innerText.trim() === arguments[1]);
       b?.click(); return !!b;`,
      [scope, label],
    ),
    `no "${label}" under ${scope}`,
  );
const openSection = (id) => openSectionOf(session, id);
const SECTIONS = ["overview", "wallets", "send", "receive", "activity", "contacts", "backup"];

describe("the journey on a local chain", () => {
  const VAULT = "journey vault pw";
  const BACKUP = "journey backup pw";
  const contact = "0x" + "7a".repeat(20);
  const backupFile = join(process.env.VZ_E2E_TMP, "journey-backup.zovezada");
  const explorerRows = { txlist: [], tokentx: [] };
  let chain, explorer, walletAddress, phrase;

  before(async () => {
    chain = await startChain();
    explorer = await chain.startExplorer((action) => explorerRows[action] ?? []);
    const config = join(process.env.VZ_E2E_TMP, "journey-config.json");
    writeFileSync(config, JSON.stringify({ ...chain.config(explorer.origin), dialogs: [backupFile] }));
    session = await Session.start({ binary: process.env.VZ_BINARY, args: ["--test-config", config], env: freshHome("journey") });
    await session.waitFor(`return document.readyState === "complete" && !!window.__vevozodid;`);
    await useTheme("dark");
  });

  after(async () => {
    await session?.quit();
    chain?.stop();
  });

  test("a wallet created through the setup form shows its phrase once; the phrase derives the shown address", async () => {
    await click("button[data-workspace=wallet]");
    await session.waitFor(`return !!document.querySelector(".wl-setup");`);
    await shot("journey-setup-dark");
    await type(".wl-setup input[placeholder='Wallet name (optional)']", "Journey");
    await type(".wl-setup input[placeholder='Vault password (8+ characters)']", VAULT);
    await type(".wl-setup input[placeholder='Confirm password']", VAULT);
    await clickText(".wl-setup button", "Create wallet");
    await session.waitFor(`return document.querySelectorAll(".wl-phrase__word .wl-mono").length > 0;`, { timeoutMs: 30000 });
    // Written down from the screen, as a user would.
    const words = await session.exec(`return [...document.querySelectorAll(".wl-phrase__word .wl-mono")].map((e) => e.innerText.trim());`);
    assert.ok([12, 24].includes(words.length), `${words.length} words`);
    phrase = words.join(" ");
    await shot("journey-phrase-dark");
    const done = `[...document.querySelectorAll(".wl-phrase button")].find((e) => e.innerText.trim() === "Done")`;
    assert.equal(await session.exec(`return ${done}.disabled;`), true, "done waits for the acknowledgement");
    await click(".wl-phrase input[type=checkbox]");
    await session.waitFor(`return !${done}.disabled;`);
    await clickText(".wl-phrase button", "Done");
    await session.waitFor(`return document.querySelector(".wl-active__name")?.innerText === "Journey";`);
    walletAddress = await textOf(".wl-code");
    assert.equal(ethers.Wallet.fromPhrase(phrase).address, walletAddress);
    const page = await session.exec(`return document.documentElement.outerHTML;`);
    assert.ok(!page.includes(words.slice(0, 4).join(" ")) && !page.includes(VAULT), "the phrase and password leave the page");
  });

  test("lock and unlock through the window", async () => {
    await openSection("wallets");
    await clickText(".wl-page button", "Lock vault");
    await session.waitFor(`return !!document.querySelector(".wl-unlock");`);
    await type(".wl-unlock input[type=password]", VAULT);
    await click(".wl-unlock .wl-btn-primary");
    await session.waitFor(`return !!document.querySelector(".wl-wallet");`);
    assert.equal((await session.invoke("cmd_wallet_status")).value.unlocked, true);
  });

  test("funded from the node, the overview's balance follows after a refresh", async () => {
    await chain.fund(walletAddress, 3n * 10n ** 18n);
    await chain.fundToken(walletAddress, 42n * 10n ** 6n);
    await openSection("overview");
    await click(".wl-balance__refresh");
    await session.waitForText(`//*[contains(@class, "wl-balance__native")]`, (t) => Number(t) === 3, "the native balance");
    await session.waitForText(`//*[contains(@class, "wl-balance__token")]`, (t) => t.includes("42"), "the token balance");
    await shot("journey-overview-dark");
  });

  test("a contact added, chosen in the send form and paid: the hash, the node's receipt, the balance moved", async () => {
    await openSection("contacts");
    await type(".wl-page input[placeholder='Label']", "Drummer");
    await type(".wl-page input[placeholder='0x…']", contact);
    await clickText(".wl-page button", "Add contact");
    await session.waitFor(`return document.querySelector(".wl-contacts__name")?.innerText === "Drummer";`);
    await shot("journey-contacts-dark");

    await openSection("send");
    await session.waitFor(`return !!document.querySelector(".wl-send select");`);
    await session.waitForText(`//*[contains(@class, "wl-send__available")]`, (t) => t.startsWith("3"), "the available balance");
    await session.exec(
      `const select = document.querySelector(".wl-send select");
       const option = [...select.options].find((o) => o.text.startsWith("Drummer"));
       Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(select, option.value);
       select.dispatchEvent(new Event("change", { bubbles: true }));
       return true;`,
    );
    await session.waitFor(`return document.querySelector(".wl-send input[placeholder='0x…']").value === arguments[0];`, { args: [contact] });

    // The amount is read by the page language's rule: in English "1,000" is a thousand (more than
    // the 3 there are, as the fee box says, showing the amount as read), "0,5" does not read and
    // is refused before any fee request, and "0.5" is a half.
    await session.recordCommands();
    const amountField = `//input[@inputmode="decimal"]`;
    const feeAmounts = async () =>
      (await session.commands()).filter((c) => c.name === "cmd_wallet_estimate_fee").map((c) => c.args.amount);
    await session.type(amountField, "1,000");
    await until("the fee request for a thousand", async () => (await feeAmounts()).at(-1) === "1000", 30);
    await session.waitFor(`return /≈/.test(document.querySelector(".wl-fee")?.innerText ?? "");`, { timeoutMs: 30000 });
    // Keys slower than the preview's delay may have asked for the "1" on the way; nothing else.
    const typedOnTheWay = await feeAmounts();
    assert.ok(typedOnTheWay.every((a) => a === "1" || a === "1000"), typedOnTheWay.join(" "));
    assert.match(await textOf(".wl-fee__amount"), /^1,000 POL$/);
    assert.ok((await textOf(".wl-fee")).includes("Not enough"), await textOf(".wl-fee"));
    await type(".wl-send input[inputmode=decimal]", "0,5");
    await session.waitFor(`return document.querySelector(".wl-send")?.innerText.includes("Enter a valid amount.");`);
    await session.waitFor(`return !document.querySelector(".wl-fee");`);
    assert.equal(await session.exec(`return [...document.querySelectorAll(".wl-send button")].find((b) => b.innerText.trim() === "Send POL").disabled;`), true);
    await shot("journey-send-bad-amount-dark");
    await type(".wl-send input[inputmode=decimal]", "0.5");
    await session.waitFor(`return /≈/.test(document.querySelector(".wl-fee")?.innerText ?? "");`, { timeoutMs: 30000 });
    await until("the fee request for a half", async () => (await feeAmounts()).at(-1) === "0.5", 30);
    assert.deepEqual((await feeAmounts()).slice(typedOnTheWay.length), ["0.5"]);
    assert.ok(!(await textOf(".wl-fee")).includes("Not enough"), await textOf(".wl-fee"));
    // Max: the 3 POL less the fee for this transfer, with a point, and a fee request for it.
    const { value: estimate } = await session.invoke("cmd_wallet_estimate_fee", { to: contact, amount: "0.5", asset: "native" });
    const left = ethers.parseEther("3") - ethers.parseEther(estimate.fee_native);
    const max = ethers.formatEther(left - (left % 10n ** 10n)).replace(/\.?0+$/, "");
    await clickText(".wl-send button", "Max");
    await session.waitFor(`return document.querySelector(".wl-send input[inputmode=decimal]").value === arguments[0];`, { args: [max] });
    await until("a fee request for the Max amount", async () => (await feeAmounts()).at(-1) === max, 30);
    await type(".wl-send input[inputmode=decimal]", "1.25");
    await session.waitFor(`return /≈/.test(document.querySelector(".wl-fee")?.innerText ?? "");`, { timeoutMs: 30000 });
    await shot("journey-send-dark");
    await clickText(".wl-send button", "Send POL");
    const hash = await session.waitForText(`//*[contains(@class, "wl-sent__hash")]`, (t) => /^0x[0-9a-f]{64}$/.test(t), "the sent hash", 30000);
    // In sight, above the player bar, without scrolling.
    await session.waitFor(
      `const hash = document.querySelector(".wl-sent__hash").getBoundingClientRect();
       return hash.top >= 0 && hash.bottom <= document.querySelector(".player-bar").getBoundingClientRect().top;`,
    );
    assert.equal((await chain.receipt(hash)).status, "0x1");
    assert.equal(BigInt(await chain.rpc("eth_getBalance", [contact, "latest"])), 125n * 10n ** 16n);
    // 3 less 1.25 less the fee: the shown balance lies under 1.75.
    await session.waitForText(`//*[contains(@class, "wl-send__available")]`,
      (t) => parseFloat(t) < 1.75 && parseFloat(t) > 1.7, "the balance after sending");
    await shot("journey-sent-dark");

    explorerRows.txlist = [{ hash, from: walletAddress.toLowerCase(), to: contact, value: "1250000000000000000", timeStamp: "1767225600", isError: "0" }];
    explorerRows.tokentx = [{ hash: "0x" + "ab".repeat(32), from: "0xf39fd6e51aad88f6f4ce6ab8827279cfffb92266", to: walletAddress.toLowerCase(),
      value: "42000000", tokenDecimal: "6", tokenSymbol: "WEXA", timeStamp: "1767225000" }];
  });

  test("the activity, once an explorer key is set, lists the transfer from the explorer", async () => {
    await openSection("activity");
    await type(".wl-page input[placeholder='Explorer API key']", "journey-key");
    await clickText(".wl-page button", "Save key");
    await session.waitFor(`return document.querySelectorAll(".wl-activity__row").length === 2;`);
    const rows = await session.exec(`return [...document.querySelectorAll(".wl-activity__row")].map((e) => e.innerText.replace(/\\s+/g, " ").trim());`);
    assert.match(rows[0], /^Sent to 0x7a7a…7a7a −1\.25 POL$/);
    assert.match(rows[1], /^Received from 0xf39f…2266 \+42 WEXA$/);
    assert.ok(explorer.seen.includes("txlist") && explorer.seen.includes("tokentx"));
    await shot("journey-activity-dark");
  });

  test("a backup exported through the save dialog", async () => {
    await openSection("backup");
    await clickText(".wl-backup button", "Back up now");
    await type(".wl-backup input[placeholder='Backup password (8+ characters)']", BACKUP);
    await type(".wl-backup input[placeholder='Confirm password']", BACKUP);
    await clickText(".wl-backup button", "Choose where to save");
    await session.waitForText(`//*[contains(@class, "wl-backup")]//*[contains(@class, "wl-success")]`, (t) => t.startsWith("Backed up to"), "the backup");
    assert.ok(existsSync(backupFile), "the file the dialog named");
    await shot("journey-backup-dark");
  });

  test("in German the amount field reads a decimal comma and grouping points, typed on the keyboard", async () => {
    await useLanguage("de");
    await click("button[data-workspace=wallet]");
    await openSection("send");
    await type(".wl-send input[placeholder='0x…']", contact);
    await session.recordCommands();
    const feeAmounts = async () =>
      (await session.commands()).filter((c) => c.name === "cmd_wallet_estimate_fee").map((c) => c.args.amount);
    const amountField = `//input[@inputmode="decimal"]`;
    await session.type(amountField, "0,5");
    await until("the fee request for a half", async () => (await feeAmounts()).at(-1) === "0.5", 30);
    await session.waitForText(`//*[contains(@class, "wl-fee__amount")]`, (t) => t === "0,5 POL", "the amount as read");
    await shot("journey-send-german-dark");
    await type(".wl-send input[inputmode=decimal]", "");
    await session.type(amountField, "1.000");
    await until("the fee request for a thousand", async () => (await feeAmounts()).at(-1) === "1000", 30);
    await session.waitForText(`//*[contains(@class, "wl-fee__amount")]`, (t) => t === "1.000 POL", "the thousand as read");
    const asked = (await feeAmounts()).length;
    await type(".wl-send input[inputmode=decimal]", "1.5");
    await session.waitFor(`return document.querySelector(".wl-send")?.innerText.includes("Gib einen gültigen Betrag ein.");`);
    await session.waitFor(`return !document.querySelector(".wl-fee");`);
    assert.equal((await feeAmounts()).length, asked, "no fee request for a text that does not read");
    await useLanguage("en");
  });

  test("every section in the light theme", async () => {
    await useTheme("light");
    await click("button[data-workspace=wallet]");
    for (const id of SECTIONS) {
      await openSection(id);
      await session.waitFor(`return !!document.querySelector(".wl-page__title, .wl-active");`);
      await shot(`journey-${id}-light`);
    }
  });

  test("the backup restored into a fresh home through the first-run restore", async () => {
    await session.quit();
    const config = join(process.env.VZ_E2E_TMP, "journey-restore-config.json");
    writeFileSync(config, JSON.stringify({ ...chain.config(explorer.origin), dialogs: [backupFile] }));
    session = await Session.start({ binary: process.env.VZ_BINARY, args: ["--test-config", config], env: freshHome("restored") });
    await session.waitFor(`return document.readyState === "complete" && !!window.__vevozodid;`);
    for (const theme of ["light", "dark"]) {
      await useTheme(theme);
      await click("button[data-workspace=wallet]");
      await session.waitFor(`return !!document.querySelector(".wl-setup");`);
      await clickText(".wl-setup button", "Have a ZoveZada backup? Restore it");
      await session.waitFor(`return !!document.querySelector(".wl-setup input[placeholder='Backup file password']");`);
      await shot(`journey-restore-${theme}`);
    }
    await type(".wl-setup input[placeholder='Backup file password']", BACKUP);
    await type(".wl-setup input[placeholder='New vault password (8+ characters)']", "restored vault pw");
    await type(".wl-setup input[placeholder='Confirm password']", "restored vault pw");
    await clickText(".wl-setup button", "Choose backup file");
    await session.waitFor(`return document.querySelector(".wl-code")?.innerText === arguments[0];`, { args: [walletAddress], timeoutMs: 30000 });
    assert.equal(await textOf(".wl-active__name"), "Journey");
    await click(".wl-balance__refresh");
    await session.waitForText(`//*[contains(@class, "wl-balance__native")]`, (t) => parseFloat(t) > 1.7 && parseFloat(t) < 1.75, "the restored wallet's balance");
    await shot("journey-restored-dark");
  });
});
