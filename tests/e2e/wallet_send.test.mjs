// The send form in the real window against anvil behind a loopback proxy. Amounts per asset
// (the coin's 18 decimals, the token's 6) and per language: what the form refuses before any fee
// request, what the preview shows, what lands on the node. A broadcast whose answer never comes
// back, and one the node refuses.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { ethers, startChain, until, word, writeVault } from "./chain-rig.mjs";
import { startConfigured } from "./webdriver.mjs";
import { openSection, typeInto, useLanguage } from "./wallet-page.mjs";

const { Wallet } = ethers;
const wallet = new Wallet("0x" + "71".repeat(32));
const password = "send form pw";
let chain, proxy, session;

const amountField = ".wl-send input[inputmode=decimal]";
const recipientField = ".wl-send input[placeholder='0x…']";
const textOf = (selector) => session.exec(`return document.querySelector(arguments[0])?.innerText ?? null;`, [selector]);
const valueOf = (selector) => session.exec(`return document.querySelector(arguments[0])?.value ?? null;`, [selector]);
const sendButton = `document.querySelector(".wl-send .wl-btn-primary")`;

const tokenBalance = async (owner) =>
  BigInt(await chain.rpc("eth_call", [{ to: chain.token, data: "0x70a08231" + word(BigInt(owner)) }, "latest"]));
const coinBalance = async (owner) => BigInt(await chain.rpc("eth_getBalance", [owner, "latest"]));
const balanceOf = (asset, owner) => (asset === "wexa" ? tokenBalance(owner) : coinBalance(owner));
/** A recipient of its own for each case, so that what lands is all it holds. */
let recipients = 0;
const freshRecipient = () => "0x" + (0x7100 + ++recipients).toString(16).padStart(40, "0");

async function feeAmounts() {
  return (await session.commands()).filter((c) => c.name === "cmd_wallet_estimate_fee").map((c) => c.args.amount);
}

/** The send section in the page's language, with the asset chosen and its balance on screen. */
async function openSend(asset) {
  await session.exec(`document.querySelector("button[data-workspace=wallet]").click(); return true;`);
  await openSection(session, "send");
  // The rail shows the section as chosen before the section's view has drawn its asset buttons.
  await session.waitFor(`return document.querySelector(arguments[0]) !== null;`,
    { args: [`.wl-asset[data-asset=${asset}]`], timeoutMs: 30000 });
  await session.exec(`document.querySelector(arguments[0]).click(); return true;`, [`.wl-asset[data-asset=${asset}]`]);
  await session.waitFor(`return document.querySelector(arguments[0])?.getAttribute("aria-pressed") === "true" &&
                                 !/…/.test(document.querySelector(".wl-send__available")?.innerText ?? "…");`,
  { args: [`.wl-asset[data-asset=${asset}]`], timeoutMs: 30000 });
  await session.recordCommands();
}

/** Types an amount and waits for the preview of it: what the fee box shows as the amount. */
async function preview(typed, plain) {
  await typeInto(session, amountField, typed);
  await until(`the fee request for ${typed}`, async () => (await feeAmounts()).at(-1) === plain, 30);
  await session.waitFor(`return /≈/.test(document.querySelector(".wl-fee")?.innerText ?? "");`, { timeoutMs: 30000 });
  return textOf(".wl-fee__amount");
}

before(async () => {
  chain = await startChain();
  proxy = await chain.startProxy();
  await chain.fund(wallet.address, 10n * 10n ** 18n);
  await chain.fundToken(wallet.address, 100_000n * 10n ** 6n);
  writeVault(process.env.HOME, { wallet, password, id: "71a1b2c3-d4e5-4f60-8a7b-9c0d1e2f3a4b", name: "Sender",
    registry: { auto_lock_minutes: 60 } });
  session = await startConfigured("wallet-send", { rpc: { amoy: proxy.url, polygon: proxy.url }, wexa_token: chain.token }, { settle: false });
  assert.equal((await session.invoke("cmd_wallet_unlock", { password })).ok, true);
});

after(async () => {
  await session?.quit();
  chain?.stop();
});

describe("amounts per asset and language", () => {
  // [language, asset, typed, refused with this text | shown in the preview as this and landing
  // as these base units]. The coin has 18 decimals, the token 6.
  const CASES = [
    ["en", "native", "0.0000000000000000001", { refused: "POL takes at most 18 decimal places." }],
    ["en", "native", "1.0000000000000000001", { refused: "POL takes at most 18 decimal places." }],
    ["en", "native", "0", { refused: "Enter an amount above 0." }],
    ["en", "native", "0.000000000000000001", { shown: "0.000000000000000001 POL", plain: "0.000000000000000001", lands: 1n }],
    ["en", "wexa", "1.0000009", { refused: "WEXA takes at most 6 decimal places." }],
    ["en", "wexa", "0.000000", { refused: "Enter an amount above 0." }],
    ["en", "wexa", "1,000.000001", { shown: "1,000.000001 WEXA", plain: "1000.000001", lands: 1_000_000_001n }],
    ["de", "wexa", "1,0000009", { refused: "WEXA hat höchstens 6 Nachkommastellen." }],
    ["de", "wexa", "1.000,25", { shown: "1.000,25 WEXA", plain: "1000.25", lands: 1_000_250_000n }],
    ["de", "native", "0,000000000000000002", { shown: "0,000000000000000002 POL", plain: "0.000000000000000002", lands: 2n }],
    ["fr", "wexa", "1 000,5", { shown: "1\u202f000,5 WEXA", plain: "1000.5", lands: 1_000_500_000n }],
    ["es", "wexa", "2.000,5", { shown: "2000,5 WEXA", plain: "2000.5", lands: 2_000_500_000n }],
    ["it", "wexa", "3.000,250000", { shown: "3.000,25 WEXA", plain: "3000.25", lands: 3_000_250_000n }],
    ["ja", "native", "0.25", { shown: "0.25 POL", plain: "0.25", lands: 25n * 10n ** 16n }],
    ["ko", "wexa", "1,234.5", { shown: "1,234.5 WEXA", plain: "1234.5", lands: 1_234_500_000n }],
    ["zh", "wexa", "12,345.000006", { shown: "12,345.000006 WEXA", plain: "12345.000006", lands: 12_345_000_006n }],
  ];

  for (const lang of ["en", "de", "fr", "es", "it", "ja", "ko", "zh"]) {
    test(`in ${lang}: the available balance typed back reads as itself; each amount refused, previewed and sent`, async () => {
      await useLanguage(session, lang);
      // What the form shows as available, typed back into it, is the number it shows.
      await openSend("wexa");
      await typeInto(session, recipientField, freshRecipient());
      const available = await textOf(".wl-send__available");
      const [whole, fraction = ""] = (await session.invokeValue("cmd_wallet_balances")).wexa.split(".");
      const plain = fraction.replace(/0+$/, "") ? `${whole}.${fraction.replace(/0+$/, "")}` : whole;
      assert.equal(await preview(available.replace(/ WEXA$/, ""), plain), available);
      writeFileSync(join(process.env.VZ_E2E_OUT, `send-available-${lang}.png`), await session.screenshot());

      for (const [, asset, typed, expected] of CASES.filter(([l]) => l === lang)) {
        await openSend(asset);
        const recipient = freshRecipient();
        await typeInto(session, recipientField, recipient);
        if (expected.refused) {
          await typeInto(session, amountField, typed);
          await session.waitForText(`//*[contains(@class, "wl-send")]//*[contains(@class, "wl-error--small")]`,
            (t) => t === expected.refused, `the refusal of ${typed}`);
          assert.equal(await session.exec(`return !document.querySelector(".wl-fee") && ${sendButton}.disabled;`), true, typed);
          // The next amount that reads is the only one asked about.
          await preview("1", "1");
          assert.deepEqual(await feeAmounts(), ["1"], `no fee request for ${typed}`);
          continue;
        }
        assert.equal(await preview(typed, expected.plain), expected.shown);
        await session.exec(`${sendButton}.click(); return true;`);
        const hash = await session.waitForText(`//*[contains(@class, "wl-sent__hash")]`, (t) => /^0x[0-9a-f]{64}$/.test(t), "the hash", 30000);
        assert.equal((await chain.receipt(hash)).status, "0x1");
        assert.equal(await balanceOf(asset, recipient), expected.lands, `${lang} ${typed}`);
        assert.deepEqual([await valueOf(recipientField), await valueOf(amountField)], ["", ""]);
      }
    });
  }
});

describe("a broadcast without a definite answer", () => {
  const sender = wallet.address.toLowerCase();
  const nonce = async () => BigInt(await chain.rpc("eth_getTransactionCount", [sender, "latest"]));

  test("whose answer never comes: the page says it may have been sent, names what the node mined, and empties the form", async () => {
    await useLanguage(session, "en");
    await openSend("native");
    const recipient = freshRecipient();
    await typeInto(session, recipientField, recipient);
    await preview("0.25", "0.25");
    const before = await nonce();
    proxy.hold("eth_sendRawTransaction");
    try {
      await session.exec(`${sendButton}.click(); return true;`);
      // The program's own time limit for a request to the node ends the wait.
      await session.waitFor(`return !!document.querySelector(".wl-sent--unsure");`, { timeoutMs: 90000 });
    } finally {
      proxy.clear();
    }
    const notice = await textOf(".wl-sent--unsure");
    assert.ok(notice.includes("may have been sent") && notice.includes("Activity"), notice);
    assert.match(notice, /Timeout was reached/);
    const hash = await textOf(".wl-sent--unsure .wl-sent__hash");
    const mined = await chain.receipt(hash);
    assert.equal(mined.status, "0x1");
    assert.equal(mined.from, sender);
    assert.equal(await nonce(), before + 1n, "one transaction");
    assert.equal(await coinBalance(recipient), 25n * 10n ** 16n);
    assert.deepEqual([await valueOf(recipientField), await valueOf(amountField)], ["", ""]);
    assert.equal(await session.exec(`return ${sendButton}.disabled;`), true, "nothing left to send again");
    assert.equal(await session.exec(`return !document.querySelector(".wl-send .wl-error");`), true);
    writeFileSync(join(process.env.VZ_E2E_OUT, "send-maybe-sent.png"), await session.screenshot());
  });

  test("that the node refuses: its text, and the form as it was", async () => {
    await openSend("native");
    const recipient = freshRecipient();
    await typeInto(session, recipientField, recipient);
    await preview("0.5", "0.5");
    // The account's nonce moves past the one the transaction carries, so the node refuses it.
    proxy.before("eth_sendRawTransaction", async () => {
      const next = await chain.rpc("eth_getTransactionCount", [sender, "pending"]);
      await chain.rpc("anvil_setNonce", [sender, "0x" + (BigInt(next) + 1n).toString(16)]);
    });
    try {
      await session.exec(`${sendButton}.click(); return true;`);
      await session.waitFor(`return !!document.querySelector(".wl-send .wl-error:not(.wl-error--small)");`, { timeoutMs: 30000 });
    } finally {
      proxy.clear();
    }
    assert.match(await textOf(".wl-send .wl-error:not(.wl-error--small)"), /nonce/i);
    assert.equal(await session.exec(`return !document.querySelector(".wl-sent");`), true);
    assert.deepEqual([await valueOf(recipientField), await valueOf(amountField)], [recipient, "0.5"]);
    assert.equal(await coinBalance(recipient), 0n);
    writeFileSync(join(process.env.VZ_E2E_OUT, "send-refused.png"), await session.screenshot());
  });
});
