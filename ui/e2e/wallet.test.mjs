// The wallet workspace in Chromium with a fake wallet back end: setup, the word grid, unlock, the
// title bar's chip, wallet management, send with its fee preview, receive, activity, contacts and
// the backup card; and that no secret stays in the page once the screen that showed it is gone.
import assert from "node:assert/strict";
import { after, afterEach, before, describe, test } from "node:test";
import { launch, shotPath } from "./harness.mjs";
import { ADDRESSES, PASSWORD, PHRASE, PRIVATE_KEY, closeLeftOpen, openWallet, pageHolds, vault } from "./wallet-fake.mjs";

let env;
before(async () => (env = await launch()));
afterEach(closeLeftOpen);
after(async () => env?.close());

/** Polls `check` (an async predicate) until it holds or the deadline passes. */
async function until(check, what, timeoutMs = 5000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (await check()) return;
    if (Date.now() > deadline) throw new Error(`never happened: ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

const section = (p, id) => p.page.locator(`.rail__item[data-view=${id}]`).click();
const button = (p, name) => p.page.getByRole("button", { name, exact: true });
const field = (p, placeholder) => p.page.getByPlaceholder(placeholder, { exact: true });
const cells = (p) => p.page.locator(".wl-words__input");

async function expectProblemsFree(p) {
  assert.deepEqual(p.problems, []);
}

describe("first-run setup", () => {
  test("the gate shows setup when the status fails, and create needs 8 matching characters", async () => {
    const p = await openWallet(env, vault(0), { before: () => (window.__wallet.next.cmd_wallet_status = { error: "boom" }) });
    await field(p, "Vault password (8+ characters)").waitFor();
    const create = button(p, "Create wallet");
    await field(p, "Wallet name (optional)").fill("  Tour money ");
    await field(p, "Vault password (8+ characters)").fill("1234567");
    await field(p, "Confirm password").fill("1234567");
    assert.equal(await create.isDisabled(), true, "7 characters");
    await field(p, "Vault password (8+ characters)").fill(PASSWORD);
    await p.page.getByText("Passwords don’t match.").waitFor();
    assert.equal(await create.isDisabled(), true, "mismatch");
    await field(p, "Confirm password").fill(PASSWORD);
    assert.equal(await p.page.getByText("Passwords don’t match.").count(), 0);
    await create.click();

    await p.page.getByText("Back up your recovery phrase").waitFor();
    assert.deepEqual(await p.argsOf("cmd_wallet_create"), [{ name: "  Tour money ", password: PASSWORD }]);
    const shown = await p.page.locator(".wl-phrase__word").allInnerTexts();
    assert.deepEqual(shown, PHRASE.split(" ").map((w, i) => `${i + 1}. ${w}`));
    await p.page.getByText("Write these 24 words down", { exact: false }).waitFor();
    await button(p, "Copy phrase").click();
    await button(p, "Copied").waitFor();
    assert.deepEqual(await p.copied(), [PHRASE]);
    const done = button(p, "Done");
    assert.equal(await done.isDisabled(), true);
    await p.page.getByLabel("I’ve written it down somewhere safe.").check();
    await done.click();

    await p.page.locator(".wl-active__name").getByText("Tour money").waitFor();
    await p.page.locator(".wl-badge").getByText("Active").waitFor();
    assert.equal(await pageHolds(p.page, PHRASE.split(" ").slice(0, 3).join(" ")), false, "phrase left in the page");
    assert.equal(await pageHolds(p.page, PASSWORD), false, "password left in the page");
    await expectProblemsFree(p);
    await p.close();
  });

  test("import by phrase and by key send what was typed; a failure keeps every field", async () => {
    const p = await openWallet(env, vault(0));
    await p.page.locator("[data-mode=mnemonic]").click();
    assert.equal(await cells(p).count(), 24);
    await button(p, "12 words").click();
    assert.equal(await cells(p).count(), 12);
    const twelve = PHRASE.split(" ").slice(0, 12);
    await cells(p).nth(0).focus();
    await p.page.evaluate((text) => {
      const data = new DataTransfer();
      data.setData("text", text);
      document.activeElement.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    }, twelve.join(" "));
    await field(p, "Vault password (8+ characters)").fill(PASSWORD);
    await field(p, "Confirm password").fill(PASSWORD);
    const submit = button(p, "Import wallet");
    await cells(p).nth(3).fill("");
    assert.equal(await submit.isDisabled(), true, "one blank word");
    await cells(p).nth(3).fill(twelve[3]);

    await p.setWallet(() => (window.__wallet.next.cmd_wallet_import_mnemonic = { error: "INVALID_MNEMONIC" }));
    await submit.click();
    await p.page.getByText("That recovery phrase isn’t valid.").waitFor();
    assert.deepEqual(await cells(p).evaluateAll((els) => els.map((e) => e.value)), twelve);
    assert.equal(await field(p, "Vault password (8+ characters)").inputValue(), PASSWORD);

    await p.page.locator("[data-mode=key]").click();
    assert.equal(await p.page.getByText("That recovery phrase isn’t valid.").count(), 0, "mode change clears the error");
    await field(p, "Private key (64 hex characters)").fill(`0x${PRIVATE_KEY}`);
    assert.equal(await field(p, "Private key (64 hex characters)").getAttribute("type"), "password");
    await p.page.locator("[data-mode=mnemonic]").click();
    await submit.click();
    await p.page.locator(".wl-active").waitFor();
    assert.deepEqual(await p.argsOf("cmd_wallet_import_mnemonic"), [
      { name: "", phrase: twelve.join(" "), password: PASSWORD },
      { name: "", phrase: twelve.join(" "), password: PASSWORD },
    ]);
    await expectProblemsFree(p);
    await p.close();

    const q = await openWallet(env, vault(0));
    await q.page.locator("[data-mode=key]").click();
    await field(q, "Wallet name (optional)").fill("Cold");
    await field(q, "Private key (64 hex characters)").fill(` 0x${PRIVATE_KEY} `);
    await field(q, "Vault password (8+ characters)").fill(PASSWORD);
    await field(q, "Confirm password").fill(PASSWORD);
    await button(q, "Import wallet").click();
    await q.page.locator(".wl-active__name").getByText("Cold").waitFor();
    assert.deepEqual(await q.argsOf("cmd_wallet_import_private_key"), [
      { name: "Cold", privateKey: ` 0x${PRIVATE_KEY} `, password: PASSWORD },
    ]);
    assert.equal(await pageHolds(q.page, PRIVATE_KEY), false);
    await q.close();
  });

  test("first-run restore: a cancelled dialog is silent, nothing restored says so, a restore opens the vault", async () => {
    const p = await openWallet(env, vault(0));
    await button(p, "Have a ZoveZada backup? Restore it").click();
    await p.page.getByText("Restore from ZoveZada backup").waitFor();
    assert.equal(await p.page.evaluate(() => document.activeElement.placeholder), "Backup file password");
    const restore = button(p, "Choose backup file");
    await field(p, "Backup file password").fill("file secret");
    await field(p, "New vault password (8+ characters)").fill(PASSWORD);
    assert.equal(await restore.isDisabled(), true);
    await field(p, "Confirm password").fill(PASSWORD);

    const cases = [
      [{ error: "CANCELLED" }, null],
      [{ value: 0 }, "No wallets were restored — check the file and password."],
      [{ error: "NOT_ZOVEZADA" }, "NOT_ZOVEZADA"],
      [{ error: "WRONG_PASSWORD" }, "Wrong password."],
    ];
    for (const [answer, shown] of cases) {
      const asked = await p.count("cmd_wallet_import_backup");
      await p.setWallet((a) => (window.__wallet.next.cmd_wallet_import_backup = a), answer);
      await restore.click();
      await until(async () => (await p.count("cmd_wallet_import_backup")) === asked + 1, "restore asked");
      await until(async () => !(await restore.isDisabled()), "busy ends");
      const errors = await p.page.locator(".wl-error").allInnerTexts();
      assert.deepEqual(errors, shown ? [shown] : [], JSON.stringify(answer));
    }
    assert.deepEqual((await p.argsOf("cmd_wallet_import_backup"))[0], { backupPassword: "file secret", vaultPassword: PASSWORD });

    await p.setWallet(() => {
      window.__wallet.next.cmd_wallet_import_backup = { value: 2 };
      window.__wallet.status = { ...window.__wallet.status, initialized: true, unlocked: true, wallets: [{ id: "r1", name: "Restored", address: "0x" + "1".repeat(40), kind: "mnemonic", active: true }] };
    });
    await restore.click();
    await p.page.locator(".wl-active__name").getByText("Restored").waitFor();

    await p.close();
  });
});

describe("the word grid", () => {
  test("typing is cleaned, pastes spread over the cells, suggestions take Enter, Tab and a press", async () => {
    const p = await openWallet(env, vault(0));
    await p.page.locator("[data-mode=mnemonic]").click();
    const cell = (i) => cells(p).nth(i);
    await cell(0).pressSequentially("Ab4 s!");
    assert.equal(await cell(0).inputValue(), "abs");
    const suggestions = p.page.locator(".wl-words__suggestions button");
    assert.deepEqual(await suggestions.allInnerTexts(), ["absent", "absorb", "abstract", "absurd"]);
    await cell(0).press("Enter");
    assert.equal(await cell(0).inputValue(), "absent");
    assert.equal(await suggestions.count(), 0);

    await cell(1).pressSequentially("abo");
    await cell(1).press("Tab");
    assert.equal(await cell(1).inputValue(), "about");
    assert.equal(await p.page.evaluate(() => document.activeElement.getAttribute("aria-label")), "Word 3", "Tab moves on");

    await cell(2).pressSequentially("cra");
    await suggestions.getByText("crane").click();
    assert.equal(await cell(2).inputValue(), "crane");
    assert.equal(await p.page.evaluate(() => document.activeElement.getAttribute("aria-label")), "Word 3", "focus stays");

    // Leaving a cell closes its list shortly after.
    await cell(3).pressSequentially("ab");
    await field(p, "Wallet name (optional)").focus();
    await until(async () => (await suggestions.count()) === 0, "list closes after blur");

    await cell(3).fill("");
    await cell(3).pressSequentially("qqq");
    assert.equal(await cell(3).evaluate((el) => el.parentElement.hasAttribute("data-unknown")), true);
    assert.equal(await cell(2).evaluate((el) => el.parentElement.hasAttribute("data-unknown")), false);

    const paste = (i, text) =>
      cell(i).evaluate((el, t) => {
        el.focus();
        const data = new DataTransfer();
        data.setData("text", t);
        el.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
      }, text);
    const values = () => cells(p).evaluateAll((els) => els.map((e) => e.value));
    const words = PHRASE.split(" ");

    await paste(4, `  ${words.join("  ").toUpperCase()}\n`);
    const after24 = await values();
    assert.deepEqual(after24.slice(0, 4), ["absent", "about", "crane", "qqq"]);
    assert.deepEqual(after24.slice(4), words.slice(0, 20));

    await button(p, "12 words").click();
    assert.deepEqual(await values(), Array(12).fill(""), "changing the count empties the cells");
    await paste(0, words.join(" "));
    assert.deepEqual(await values(), words.slice(0, 12));
    await button(p, "24 words").click();
    assert.deepEqual(await values(), Array(24).fill(""));
    await expectProblemsFree(p);
    await p.close();
  });

  test("without the word list the cells still work and every typed word is marked", async () => {
    const p = await openWallet(env, vault(0), { before: () => (window.__fake.handlers.cmd_wallet_wordlist = () => Promise.reject("down")) });
    await p.page.locator("[data-mode=mnemonic]").click();
    await cells(p).nth(0).pressSequentially("orbit");
    assert.equal(await p.page.locator(".wl-words__suggestions").count(), 0);
    assert.equal(await cells(p).nth(0).evaluate((el) => el.parentElement.hasAttribute("data-unknown")), true);
    await p.close();
  });
});

describe("unlock and the chip", () => {
  test("a wrong password is shown and kept; Enter unlocks", async () => {
    const p = await openWallet(env, vault(2, { unlocked: false }));
    const input = field(p, "Vault password");
    await input.waitFor();
    assert.equal(await p.page.evaluate(() => document.activeElement.placeholder), "Vault password");
    assert.equal(await button(p, "Unlock").isDisabled(), true);
    await input.fill("nope nope");
    await input.press("Enter");
    await p.page.getByText("Wrong password.").waitFor();
    assert.equal(await input.inputValue(), "nope nope");
    await input.fill(PASSWORD);
    await input.press("Enter");
    await p.page.locator(".wl-active__name").getByText("Everyday").waitFor();
    assert.deepEqual(await p.argsOf("cmd_wallet_unlock"), [{ password: "nope nope" }, { password: PASSWORD }]);
    assert.equal(await pageHolds(p.page, PASSWORD), false);
    await p.close();
  });

  test("the chip asks every 3 seconds and hides once the vault is locked", async () => {
    const p = await openWallet(env, vault(2, { wallets: [{ ...vault(2).wallets[0], active: false }, vault(2).wallets[1]] }), { clock: true });
    const chip = p.page.locator(".wallet-chip");
    await chip.waitFor();
    assert.equal(await chip.getAttribute("title"), ADDRESSES[0], "no wallet marked active: the first");
    assert.match(await chip.innerText(), /Everyday\s*0x71C7…976F/);
    const polls = await p.count("cmd_wallet_status");
    await p.page.clock.runFor(2999);
    assert.equal(await p.count("cmd_wallet_status"), polls);
    await p.page.clock.runFor(1);
    await until(async () => (await p.count("cmd_wallet_status")) === polls + 1, "poll at 3 s");

    await p.setWallet(() => (window.__wallet.status.unlocked = false));
    await p.page.clock.runFor(3000);
    await until(async () => (await chip.count()) === 0, "chip hidden");
    // The gate is not refreshed by the chip's poll.
    await p.page.locator(".wl-active").waitFor();
    await p.page.locator("button[data-workspace=player]").click();
    const stopped = await p.count("cmd_wallet_status");
    await p.page.clock.runFor(9000);
    assert.equal(await p.count("cmd_wallet_status"), stopped, "no poll outside the wallet workspace");
    await p.close();
  });
});

describe("wallet management", () => {
  test("rename commits on Enter and on leaving the field, Escape sends nothing", async () => {
    const p = await openWallet(env, vault(2));
    await section(p, "wallets");
    const row = p.page.locator("[data-wallet=w1]");
    const rename = row.getByRole("button", { name: "Rename" });
    const input = row.locator(".wl-wallet__rename");

    await rename.click();
    assert.equal(await input.inputValue(), "Savings");
    await input.fill("Rainy day ");
    await input.press("Escape");
    await row.getByText("Savings").waitFor();

    await rename.click();
    await input.fill("Rainy day ");
    await input.press("Enter");
    await row.getByText("Rainy day").waitFor();

    await rename.click();
    await input.fill("Stash");
    await p.page.locator(".wl-page__title").click();
    await row.getByText("Stash").waitFor();
    assert.deepEqual(await p.argsOf("cmd_wallet_rename"), [
      { id: "w1", name: "Rainy day " },
      { id: "w1", name: "Stash" },
    ]);
    await p.close();
  });

  test("use, remove with two presses, auto-lock and lock", async () => {
    const p = await openWallet(env, vault(1));
    await section(p, "wallets");
    await p.page.getByText("1 wallets").waitFor();
    assert.equal(await p.page.getByRole("button", { name: "Remove" }).count(), 0, "one wallet: no remove");
    await p.close();

    const q = await openWallet(env, vault(3));
    await section(q, "wallets");
    const second = q.page.locator("[data-wallet=w1]");
    await second.getByRole("button", { name: "Use", exact: true }).click();
    await until(async () => (await second.getAttribute("data-active")) !== null, "second active");
    assert.deepEqual(await q.argsOf("cmd_wallet_set_active"), [{ id: "w1" }]);
    await q.page.locator("[data-wallet=w2] .wl-wallet__name-block").click();
    await until(async () => (await q.page.locator("[data-wallet=w2]").getAttribute("data-active")) !== null, "third active");

    const third = q.page.locator("[data-wallet=w0]");
    await third.getByRole("button", { name: "Remove" }).click();
    assert.equal(await q.count("cmd_wallet_remove"), 0, "the first press only arms");
    await third.locator(".wl-confirm-remove").click();
    await until(async () => (await q.page.locator("[data-wallet=w0]").count()) === 0, "removed");
    assert.deepEqual(await q.argsOf("cmd_wallet_remove"), [{ id: "w0" }]);

    const autoLock = q.page.getByLabel("Auto-lock");
    assert.equal(await autoLock.inputValue(), "5");
    assert.deepEqual(await autoLock.locator("option").allInnerTexts(), ["Never", "1 min", "5 min", "15 min", "30 min", "60 min"]);
    await autoLock.selectOption("0");
    await until(async () => (await q.argsOf("cmd_wallet_set_auto_lock")).length === 1, "auto-lock sent");
    assert.deepEqual(await q.argsOf("cmd_wallet_set_auto_lock"), [{ minutes: 0 }]);

    await button(q, "Lock vault").click();
    await field(q, "Vault password").waitFor();
    await expectProblemsFree(q);
    await q.close();
  });

  test("reveal asks the password again, shows 0x and copies without it, and leaves nothing behind", async () => {
    const p = await openWallet(env, vault(2));
    await section(p, "wallets");
    await p.page.locator("[data-wallet=w1]").getByRole("button", { name: "Reveal private key" }).click();
    const dialog = p.page.getByRole("dialog");
    await dialog.getByText("Reveal private key — Savings").waitFor();
    const input = dialog.getByPlaceholder("Vault password");
    assert.equal(await input.getAttribute("type"), "password");
    assert.equal(await input.getAttribute("autocomplete"), "off");
    assert.equal(await input.getAttribute("spellcheck"), "false");
    await input.fill("guess work");
    await input.press("Enter");
    await dialog.getByText("Wrong password.").waitFor();
    await input.fill(PASSWORD);
    await dialog.getByRole("button", { name: "Reveal" }).click();
    await dialog.getByText(`0x${PRIVATE_KEY}`).waitFor();
    await dialog.getByRole("button", { name: "Copy key" }).click();
    await dialog.getByRole("button", { name: "Copied" }).waitFor();
    assert.deepEqual(await p.copied(), [PRIVATE_KEY]);
    assert.deepEqual(await p.argsOf("cmd_wallet_reveal_private_key"), [
      { id: "w1", password: "guess work" },
      { id: "w1", password: PASSWORD },
    ]);
    const covered = await p.page.evaluate(() => [[5, 5], [30, 300]].map(([x, y]) => !!document.elementFromPoint(x, y)?.closest(".modal-layer")));
    assert.deepEqual(covered, [true, true], "the dialog covers the title bar and the sidebar");
    await p.page.screenshot({ path: shotPath("wallet-reveal") });
    await dialog.getByRole("button", { name: "Hide key" }).click();
    assert.equal(await dialog.count(), 0);
    assert.equal(await pageHolds(p.page, PRIVATE_KEY), false);
    assert.equal(await pageHolds(p.page, PASSWORD), false);
    await p.close();
  });

  test("add wallet: imports close and reload; a created phrase survives a click outside only as a wallet", async () => {
    const p = await openWallet(env, vault(1));
    await section(p, "wallets");
    await button(p, "Add wallet").click();
    const dialog = p.page.getByRole("dialog");
    assert.equal(await dialog.getByPlaceholder("Vault password (8+ characters)").count(), 0, "no password field");
    await dialog.locator("[data-mode=key]").click();
    const submit = dialog.getByRole("button", { name: "Import wallet" });
    assert.equal(await submit.isDisabled(), true);
    await dialog.getByPlaceholder("Private key (64 hex characters)").fill("zz");
    await p.setWallet(() => (window.__wallet.next.cmd_wallet_import_private_key = { error: "WALLET_EXISTS" }));
    await submit.click();
    await dialog.getByText("That wallet is already in your vault.").waitFor();
    await dialog.getByPlaceholder("Private key (64 hex characters)").fill(PRIVATE_KEY);
    await submit.click();
    await until(async () => (await dialog.count()) === 0, "dialog closed");
    await p.page.getByText("2 wallets").waitFor();
    assert.deepEqual((await p.argsOf("cmd_wallet_import_private_key"))[1], { name: "", privateKey: PRIVATE_KEY });

    await button(p, "Add wallet").click();
    await dialog.getByPlaceholder("Name (optional)").fill("Spare");
    await dialog.getByRole("button", { name: "Create wallet" }).click();
    await dialog.getByText("Back up your recovery phrase").waitFor();
    assert.deepEqual(await p.argsOf("cmd_wallet_create"), [{ name: "Spare" }]);
    const reloads = await p.count("cmd_wallet_status");
    await p.page.mouse.click(5, 300);
    await until(async () => (await dialog.count()) === 0, "closed by a click outside");
    assert.equal(await pageHolds(p.page, PHRASE.split(" ").slice(0, 3).join(" ")), false);
    assert.equal(await p.count("cmd_wallet_status"), reloads, "no reload after a click outside");
    await section(p, "overview");
    await section(p, "wallets");
    await p.page.getByText("2 wallets").waitFor();
    await p.close();
  });
});

describe("overview and receive", () => {
  test("balances per network, refresh, failures, and the receive dialog's QR as an image", async () => {
    const p = await openWallet(env, vault(2));
    const native = p.page.locator(".wl-balance__native");
    await until(async () => (await native.innerText()) === "12.345678", "native balance cut to 6");
    // Grouped as the page language writes numbers.
    assert.equal(await p.page.locator(".wl-balance__token").innerText(), "1,500.123456 WEXA");
    await p.page.getByText("Polygon Amoy (testnet)").click();
    await p.page.getByRole("option", { name: "Polygon", exact: true }).click();
    await until(async () => (await native.innerText()) === "0.5", "balance of the new network");
    assert.equal(await p.page.locator(".wl-balance__token").count(), 0);
    assert.deepEqual(await p.argsOf("cmd_wallet_set_network"), [{ key: "polygon" }]);

    await p.setWallet(() => (window.__wallet.next.cmd_wallet_balances = { error: "connection refused" }));
    await p.page.locator(".wl-balance__refresh").click();
    await p.page.getByText("Couldn’t reach the network — check your connection or RPC.").waitFor();
    assert.equal(await native.innerText(), "0.5", "the last balances stay");

    await p.page.locator(".wl-active").getByRole("button", { name: "Receive" }).click();
    const dialog = p.page.getByRole("dialog");
    const image = dialog.locator("img.wl-qr__image");
    await image.waitFor();
    assert.match(await image.getAttribute("src"), /^data:image\/svg\+xml/);
    assert.equal(await p.page.locator("svg rect").count(), 0, "the code is not markup in the page");
    assert.ok(await image.evaluate((img) => img.complete && img.naturalWidth > 0), "the image draws");
    assert.deepEqual(await p.argsOf("cmd_wallet_qr"), [{ data: ADDRESSES[0] }]);
    await dialog.getByRole("button", { name: "Copy address" }).click();
    assert.deepEqual(await p.copied(), [ADDRESSES[0]]);
    await dialog.getByRole("button", { name: "Done" }).click();
    assert.equal(await dialog.count(), 0);
    await expectProblemsFree(p);
    await p.close();
  });

  test("a wallet without balances shows a dash; receive without a wallet asks for no code", async () => {
    const p = await openWallet(env, vault(1), { before: () => (window.__wallet.next.cmd_wallet_balances = { error: "down" }) });
    await until(async () => (await p.page.locator(".wl-balance__native").innerText()) === "—", "dash");
    await p.close();

    const q = await openWallet(env, vault(1, { wallets: [] }));
    await section(q, "receive");
    await q.page.locator(".wl-qr__placeholder").getByText("…").waitFor();
    assert.equal(await q.page.locator(".wl-address-text").innerText(), "");
    assert.equal(await q.count("cmd_wallet_qr"), 0);
    await q.close();
  });
});

describe("send", () => {
  const RECIPIENT = ADDRESSES[1];

  test("the fee preview waits 600 ms after the last change and drops abandoned answers", async () => {
    const p = await openWallet(env, vault(1), { clock: true });
    await section(p, "send");
    await p.page.getByLabel("Recipient", { exact: true }).fill(` ${RECIPIENT} `);
    const amount = p.page.getByLabel("Amount", { exact: true });
    await amount.fill("1");
    await p.page.clock.runFor(200);
    // In English a comma groups thousands: "1,2" is kept as typed and reads as no amount.
    await amount.fill("1,2");
    assert.equal(await amount.inputValue(), "1,2", "the field keeps what was typed");
    await p.page.clock.runFor(200);
    await amount.fill("1.5");
    await p.page.getByText("Estimating fee…").waitFor();
    await p.page.clock.runFor(599);
    assert.equal(await p.count("cmd_wallet_estimate_fee"), 0);
    await p.page.clock.runFor(1);
    await p.page.getByText("≈ 0.000735 POL").waitFor();
    assert.deepEqual(await p.argsOf("cmd_wallet_estimate_fee"), [{ to: RECIPIENT, amount: "1.5", asset: "native" }]);

    // A slow answer overtaken by a change is ignored.
    await p.setWallet(() => {
      window.__fake.handlers.cmd_wallet_estimate_fee = (args) =>
        new Promise((resolve) => (window.__late = () => resolve({ ...window.__wallet.estimate, fee_native: args.amount === "2" ? "9.9" : "0.5" })));
    });
    await amount.fill("2");
    await p.page.clock.runFor(600);
    await until(async () => (await p.count("cmd_wallet_estimate_fee")) === 2, "second preview asked");
    await amount.fill(".");
    await p.page.evaluate(() => window.__late());
    await until(async () => (await p.page.locator(".wl-fee").count()) === 0, "no estimate for a lone point");
    assert.equal(await button(p, "Send POL").isDisabled(), true);
    await p.close();
  });

  test("Max cuts to 8 decimals and subtracts the fee; the token pill follows the network", async () => {
    const p = await openWallet(env, vault(1), { clock: true });
    await p.setWallet(() => {
      window.__wallet.balances.amoy = { network: "Polygon Amoy", native_symbol: "POL", native: "1.123456789", wexa: "1.123456789" };
    });
    await section(p, "send");
    const amount = p.page.getByLabel("Amount", { exact: true });
    const max = button(p, "Max");
    await p.page.getByText("1.123456 POL").waitFor();
    await max.click();
    assert.equal(await amount.inputValue(), "1.12345678");

    await p.page.getByLabel("Recipient", { exact: true }).fill(RECIPIENT);
    await p.setWallet(() => (window.__wallet.estimate = { ...window.__wallet.estimate, fee_native: "0.023456789" }));
    await p.page.clock.runFor(600);
    await p.page.getByText("≈ 0.023456 POL").waitFor();
    await max.click();
    assert.equal(await amount.inputValue(), "1.1");
    await p.setWallet(() => (window.__wallet.estimate = { ...window.__wallet.estimate, fee_native: "5" }));
    await p.page.clock.runFor(600);
    await p.page.getByText("≈ 5 POL").waitFor();
    await max.click();
    assert.equal(await amount.inputValue(), "0");

    await p.page.locator("[data-asset=wexa]").click();
    await p.page.getByText("1.123456 WEXA").waitFor();
    await max.click();
    assert.equal(await amount.inputValue(), "1.12345678", "the token is taken whole");
    await p.page.clock.runFor(600);
    await until(async () => (await p.argsOf("cmd_wallet_estimate_fee")).at(-1)?.asset === "wexa", "token preview");

    await p.setWallet(() => (window.__wallet.balances.amoy.wexa = "0.0000001"));
    await p.page.getByText("Polygon Amoy (testnet)").click();
    await p.page.getByRole("option", { name: "Polygon", exact: true }).click();
    const token = p.page.locator("[data-asset=wexa]");
    await until(async () => await token.isDisabled(), "token pill disabled");
    assert.equal(await token.getAttribute("title"), "WEXA isn’t deployed on this network yet.");
    assert.equal(await p.page.locator("[data-asset=native]").getAttribute("aria-pressed"), "true", "falls back to the coin");
    await p.close();
  });

  test("a tiny Max is written without exponent", async () => {
    const p = await openWallet(env, vault(1));
    await p.setWallet(() => (window.__wallet.balances.amoy.wexa = "0.0000001"));
    await section(p, "send");
    await p.page.locator("[data-asset=wexa]").click();
    await p.page.getByText("0 WEXA").waitFor();
    await button(p, "Max").click();
    assert.equal(await p.page.getByLabel("Amount", { exact: true }).inputValue(), "0.0000001");
    await p.close();
  });

  test("send: a blocking estimate, a failure mapped and kept, a success with hash, balances and reload", async () => {
    const p = await openWallet(env, vault(1));
    await p.setWallet(() => (window.__wallet.contacts = [{ id: "c1", name: "Label shop", address: "0x8f3Cf7ad23Cd3CaDbD9735AFf958023239c6A063" }]));
    await section(p, "send");
    const recipient = p.page.getByLabel("Recipient", { exact: true });
    await recipient.fill("0X" + "a".repeat(40));
    await p.page.getByText("Not a valid 0x address.").waitFor();
    const picker = p.page.getByLabel("From contacts…");
    assert.deepEqual(await picker.locator("option").allInnerTexts(), ["From contacts…", "Label shop — 0x8f3C…A063"]);
    await picker.selectOption("c1");
    assert.equal(await recipient.inputValue(), RECIPIENT);
    assert.equal(await picker.inputValue(), "");

    await p.setWallet(() => (window.__wallet.estimate = { ...window.__wallet.estimate, enough_for_gas: false }));
    await p.page.getByLabel("Amount", { exact: true }).fill("3");
    await p.page.getByText("Not enough POL to cover the network fee.").waitFor();
    const send = button(p, "Send POL");
    assert.equal(await send.isDisabled(), true);
    await p.setWallet(() => (window.__wallet.estimate = { ...window.__wallet.estimate, enough_for_gas: true }));
    await p.page.getByLabel("Amount", { exact: true }).fill("2");
    await until(async () => !(await send.isDisabled()), "send enabled");

    await p.setWallet(() => (window.__wallet.next.cmd_wallet_send = { error: "INSUFFICIENT_GAS" }));
    await send.click();
    await p.page.locator(".wl-send > .wl-error").getByText("Not enough POL to cover the network fee.").waitFor();
    assert.equal(await recipient.inputValue(), RECIPIENT);

    const balancesBefore = await p.count("cmd_wallet_balances");
    const statusBefore = await p.count("cmd_wallet_status");
    await send.click();
    const hash = (await p.wallet()).sendHash;
    await p.page.getByText(hash).waitFor();
    await p.page.getByText("Sent. Tx hash:").waitFor();
    assert.equal(await recipient.inputValue(), "");
    assert.equal(await p.page.locator(".wl-send > .wl-error").count(), 0);
    assert.deepEqual((await p.argsOf("cmd_wallet_send")).at(-1), { to: RECIPIENT, amount: "2", asset: "native" });
    assert.equal(await p.count("cmd_wallet_balances"), balancesBefore + 1);
    await until(async () => (await p.count("cmd_wallet_status")) > statusBefore, "reload after send");
    await p.page.screenshot({ path: shotPath("wallet-send-dark") });
    await expectProblemsFree(p);
    await p.close();
  });
});

describe("activity and contacts", () => {
  test("activity rows, errors above the old list, and the explorer key form", async () => {
    const p = await openWallet(env, vault(1, { has_explorer_key: false }));
    await p.setWallet(() => {
      window.__wallet.activity = [
        { hash: "0x01", direction: "out", counterparty: "0x8f3Cf7ad23Cd3CaDbD9735AFf958023239c6A063", asset: "WEXA", amount: "25.1234567", timestamp: 1760000000, success: true },
        { hash: "0x01", direction: "in", counterparty: "0xdAC17F958D2ee523a2206206994597C13D831ec7", asset: "POL", amount: "0.5", timestamp: 1760000000, success: true },
      ];
    });
    await section(p, "activity");
    const keyField = field(p, "Explorer API key");
    const save = button(p, "Save key");
    await keyField.fill("   ");
    assert.equal(await save.isDisabled(), true);
    await keyField.fill("  KEY123  ");
    await save.click();
    const rows = p.page.locator(".wl-activity__row");
    await until(async () => (await rows.count()) === 2, "rows");
    assert.deepEqual(await p.argsOf("cmd_wallet_set_explorer_key"), [{ key: "KEY123" }]);
    assert.deepEqual(
      (await rows.allInnerTexts()).map((t) => t.split(/\s*\n\s*/)),
      [
        ["Sent", "to 0x8f3C…A063", "−25.123456 WEXA"],
        ["Received", "from 0xdAC1…1ec7", "+0.5 POL"],
      ],
    );
    await p.setWallet(() => (window.__wallet.next.cmd_wallet_activity = { error: "NO_API_KEY" }));
    await button(p, "Refresh").click();
    await p.page.getByText("Set an explorer API key first.").waitFor();
    assert.equal(await rows.count(), 2);
    await p.setWallet(() => (window.__wallet.activity = []));
    await button(p, "Refresh").click();
    await p.page.getByText("No transactions yet for this address on this network.").waitFor();
    await p.close();
  });

  test("contacts: trimmed add, mapped errors, removal without confirmation", async () => {
    const p = await openWallet(env, vault(1));
    await section(p, "contacts");
    await p.page.getByText("No saved addresses yet.").waitFor();
    const address = field(p, "0x…");
    const add = button(p, "Add contact");
    await address.fill("0x" + "a".repeat(41));
    await p.page.getByText("Not a valid 0x address.").waitFor();
    assert.equal(await add.isDisabled(), true);
    await field(p, "Label").fill("Venue");
    await address.fill(`  ${ADDRESSES[1]} `);
    await add.click();
    await p.page.locator(".wl-contacts__row").getByText("Venue").waitFor();
    assert.deepEqual(await p.argsOf("cmd_wallet_contact_add"), [{ name: "Venue", address: ADDRESSES[1] }]);
    assert.equal(await address.inputValue(), "");

    await address.fill(ADDRESSES[1].toLowerCase());
    await add.click();
    await p.page.getByText("That address is already saved.").waitFor();
    assert.equal(await address.inputValue(), ADDRESSES[1].toLowerCase());

    await p.page.locator(".wl-contacts__row").getByRole("button", { name: "Remove" }).click();
    await p.page.getByText("No saved addresses yet.").waitFor();
    assert.deepEqual(await p.argsOf("cmd_wallet_contact_remove"), [{ id: "c1" }]);
    await p.close();
  });
});

describe("backup card", () => {
  test("its modes: cancel, export, cancelled dialogs, failures that stay, restore with reload", async () => {
    const p = await openWallet(env, vault(1));
    await section(p, "backup");
    await p.page.getByText("ZoveZada · .zovezada").waitFor();
    const mode = async () => {
      if (await button(p, "Back up now").count()) return "idle";
      if (await field(p, "Backup password (8+ characters)").count()) return "backup";
      return "restore";
    };
    const texts = () => p.page.locator(".wl-backup .wl-success, .wl-backup .wl-error").allInnerTexts();

    await button(p, "Back up now").click();
    const pw = field(p, "Backup password (8+ characters)");
    assert.equal(await p.page.evaluate(() => document.activeElement.placeholder), "Backup password (8+ characters)");
    await pw.fill("1234567");
    await field(p, "Confirm password").fill("1234567");
    const save = button(p, "Choose where to save");
    assert.equal(await save.isDisabled(), true);
    await button(p, "Cancel").click();
    assert.equal(await mode(), "idle");

    await button(p, "Back up now").click();
    assert.equal(await pw.inputValue(), "", "fields start empty");
    await pw.fill("backup pass");
    await field(p, "Confirm password").fill("backup pass");
    await p.setWallet(() => (window.__wallet.next.cmd_wallet_export_backup = { error: "LOCKED" }));
    await save.click();
    await p.page.getByText("Unlock the vault first.").waitFor();
    assert.equal(await mode(), "backup");
    assert.equal(await pw.inputValue(), "backup pass");

    await p.setWallet(() => (window.__wallet.next.cmd_wallet_export_backup = { value: null }));
    await save.click();
    await until(async () => (await mode()) === "idle", "idle after a cancelled save");
    assert.deepEqual(await texts(), []);

    await button(p, "Back up now").click();
    await pw.fill("backup pass");
    await field(p, "Confirm password").fill("backup pass");
    await save.click();
    await p.page.getByText("Backed up to /home/listener/wallet.zovezada").waitFor();
    assert.equal(await mode(), "idle");
    assert.deepEqual((await p.argsOf("cmd_wallet_export_backup")).at(-1), { password: "backup pass" });
    assert.equal(await pageHolds(p.page, "backup pass"), false);

    await button(p, "Restore backup").click();
    assert.deepEqual(await texts(), ["Backed up to /home/listener/wallet.zovezada"], "a success text stays");
    const filePw = field(p, "Backup file password");
    await filePw.fill("file pass");
    const restore = button(p, "Choose backup file");
    const cases = [
      [{ error: "WRONG_PASSWORD" }, "restore", ["Wrong password."]],
      [{ error: "CORRUPT" }, "restore", ["CORRUPT"]],
      [{ error: "CANCELLED" }, "idle", []],
      [{ value: 0 }, "idle", ["Restored 0 wallet(s)."]],
    ];
    for (const [answer, after, shown] of cases) {
      if ((await mode()) === "idle") {
        await button(p, "Restore backup").click();
        await filePw.fill("file pass");
      }
      const asked = await p.count("cmd_wallet_import_backup");
      await p.setWallet((a) => (window.__wallet.next.cmd_wallet_import_backup = a), answer);
      await restore.click();
      await until(async () => (await p.count("cmd_wallet_import_backup")) === asked + 1, "restore asked");
      await until(async () => (await mode()) === after && JSON.stringify(await texts()) === JSON.stringify(shown), `${JSON.stringify(answer)} → ${after} ${shown}`);
    }
    assert.deepEqual((await p.argsOf("cmd_wallet_import_backup")).at(-1), { backupPassword: "file pass" });
    await button(p, "Restore backup").click();
    await filePw.fill("file pass");
    await restore.click();
    await p.page.getByText("Restored 1 wallet(s).").waitFor();
    // The workspace asks for the status as it takes the answer, before the text shows. The
    // wallet chip also asks every 3 s, so the calls are not counted: one must follow the restore.
    const names = await p.names();
    assert.ok(names.slice(names.lastIndexOf("cmd_wallet_import_backup")).includes("cmd_wallet_status"), "reload after restore");
    await expectProblemsFree(p);
    await p.close();
  });
});

describe("screenshots", () => {
  for (const theme of ["dark", "light"]) {
    test(`every section in the ${theme} theme`, async () => {
      const p = await openWallet(env, vault(3), {
        colorScheme: theme,
        storage: { "vevozodid.theme": theme },
        before: () => {
          window.__wallet.contacts = [
            { id: "c1", name: "Label shop", address: "0x8f3Cf7ad23Cd3CaDbD9735AFf958023239c6A063" },
            { id: "c2", name: "Drummer", address: "0xdAC17F958D2ee523a2206206994597C13D831ec7" },
          ];
          window.__wallet.activity = [
            { hash: "0x01", direction: "out", counterparty: "0x8f3Cf7ad23Cd3CaDbD9735AFf958023239c6A063", asset: "WEXA", amount: "25.5", timestamp: 1760000000, success: true },
            { hash: "0x02", direction: "in", counterparty: "0xdAC17F958D2ee523a2206206994597C13D831ec7", asset: "POL", amount: "3.25", timestamp: 1759990000, success: true },
          ];
        },
      });
      await p.page.locator(".wl-balance__native").getByText("12.345678").waitFor();
      await p.page.screenshot({ path: shotPath(`wallet-overview-${theme}`) });
      for (const id of ["wallets", "send", "receive", "activity", "contacts", "backup"]) {
        await section(p, id);
        await p.page.locator(".wl-page__title").waitFor();
        if (id === "receive") await p.page.locator("img.wl-qr__image").waitFor();
        if (id === "send") {
          await p.page.getByLabel("Recipient", { exact: true }).fill(ADDRESSES[1]);
          await p.page.getByLabel("Amount", { exact: true }).fill("1.25");
          await p.page.getByText("≈ 0.000735 POL").waitFor();
        }
        await p.page.screenshot({ path: shotPath(`wallet-${id}-${theme}`) });
      }
      await p.close();

      const s = await openWallet(env, vault(0), { colorScheme: theme, storage: { "vevozodid.theme": theme } });
      await s.page.locator("[data-mode=mnemonic]").click();
      await s.page.locator(".wl-words__input").nth(0).pressSequentially("ab");
      await s.page.screenshot({ path: shotPath(`wallet-setup-${theme}`) });
      await s.close();
    });
  }
});
