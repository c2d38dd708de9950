// The wallet workspace in the real window: a vault sealed beforehand under a known password is
// unlocked through the form, shown in the chip and locked again; screenshots in both themes.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, mkdirSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { Session } from "./webdriver.mjs";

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
/** Types into a React field the way a person does: the value through the native setter, then input. */
const type = (selector, text) =>
  session.exec(
    `const el = document.querySelector(arguments[0]);
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, arguments[1]);
     el.dispatchEvent(new Event("input", { bubbles: true }));
     return true;`,
    [selector, text],
  );
const textOf = (selector) => session.exec(`return document.querySelector(arguments[0])?.innerText ?? null;`, [selector]);

before(async () => {
  sealVault(process.env.HOME);
  // The nodes point at a closed port: balances fail and the card says so.
  const config = `${process.env.VZ_E2E_TMP}/wallet-config.json`;
  writeFileSync(config, JSON.stringify({ rpc: { amoy: "http://127.0.0.1:9/", polygon: "http://127.0.0.1:9/" } }));
  session = await Session.start({ binary: process.env.VZ_BINARY, args: ["--test-config", config] });
  await session.waitFor(`return document.readyState === "complete" && !!window.__vevozodid;`);
});

after(async () => session?.quit());

/** Reloads the page in the given theme. */
async function useTheme(theme) {
  await session.exec(`localStorage.setItem("vevozodid.theme", arguments[0]); window.__old = true; location.reload(); return true;`, [theme]);
  // The old page answers until the new one replaces it: wait for a page without the mark.
  await session.waitFor(
    `return !window.__old && document.readyState === "complete" && !!document.querySelector("button[data-workspace=wallet]");`,
  );
}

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
