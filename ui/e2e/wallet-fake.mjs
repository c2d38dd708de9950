// A small wallet back end inside the page for the wallet suites: a vault with wallets, lock state,
// networks, balances, contacts and backups, answering the wallet commands the way the real one
// does. Tests read and change its state through window.__wallet and script one-off answers with
// window.__wallet.next[name] = {value} | {error}.
import { openPage } from "./harness.mjs";

export const PASSWORD = "correct horse";
export const PHRASE =
  "orbit velvet crane hollow amber rifle tunnel pepper silent marble jacket ozone " +
  "canyon drift ember fossil glide harvest island jungle kettle lemon meadow noble";
export const PRIVATE_KEY = "4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318";
export const WORDS = [
  "abandon", "ability", "able", "about", "above", "absent", "absorb", "abstract", "absurd", "abuse",
  ...PHRASE.split(" "),
  "zoo",
];

export const ADDRESSES = ["0x71C7656EC7ab88b098defB751B7401B5f6d8976F", "0x8f3Cf7ad23Cd3CaDbD9735AFf958023239c6A063", "0xdAC17F958D2ee523a2206206994597C13D831ec7"];

export const wallet = (i, extra = {}) => ({
  id: `w${i}`,
  name: ["Everyday", "Savings", "Tour fund"][i] ?? `Wallet ${i + 1}`,
  address: ADDRESSES[i] ?? "0x" + String(i).padStart(40, "0"),
  kind: "mnemonic",
  active: i === 0,
  ...extra,
});

/** A vault with `count` wallets, unlocked unless said otherwise. */
export function vault(count, extra = {}) {
  return {
    initialized: count > 0,
    unlocked: count > 0,
    active_network: "amoy",
    has_explorer_key: true,
    auto_lock_minutes: 5,
    wallets: Array.from({ length: count }, (_, i) => wallet(i)),
    ...extra,
  };
}

function installFakeWallet(seed) {
  const NETWORKS = [
    { key: "amoy", name: "Polygon Amoy", chain_id: 80002, rpc: "http://127.0.0.1:1/amoy", explorer: "http://127.0.0.1:1/x", native_symbol: "POL", wexa_token: "0x1111111111111111111111111111111111111111", testnet: true },
    { key: "polygon", name: "Polygon", chain_id: 137, rpc: "http://127.0.0.1:1/polygon", explorer: "http://127.0.0.1:1/y", native_symbol: "POL", wexa_token: null, testnet: false },
  ];
  const W = {
    status: seed.status,
    password: seed.password,
    phrase: seed.phrase,
    key: seed.key,
    words: seed.words,
    balances: {
      amoy: { network: "Polygon Amoy", native_symbol: "POL", native: "12.3456789", wexa: "1500.123456789" },
      polygon: { network: "Polygon", native_symbol: "POL", native: "0.5", wexa: null },
    },
    estimate: { native_symbol: "POL", asset_symbol: "POL", gas_limit: "21000", fee_native: "0.000735", native_balance: "12.3456789", asset_balance: "12.3456789", enough_for_gas: true, enough_balance: true },
    activity: [],
    contacts: [],
    sendHash: "0x" + "ab12".repeat(16),
    exportPath: "/home/listener/wallet.zovezada",
    importCount: 1,
    next: {},
    created: 0,
  };
  const fail = (code) => {
    throw code;
  };
  const scripted = (name, body) => (args) => {
    const once = W.next[name];
    if (once) {
      delete W.next[name];
      if ("error" in once) throw once.error;
      return once.value;
    }
    return body(args);
  };
  const copy = (v) => JSON.parse(JSON.stringify(v));
  const find = (id) => W.status.wallets.find((w) => w.id === id);
  const vaultPassword = (given) => {
    if (W.status.wallets.length > 0) {
      if (!W.status.unlocked) fail("LOCKED");
      return;
    }
    if (given == null) fail("PASSWORD_REQUIRED");
    if (given.length < 8) fail("PASSWORD_TOO_SHORT");
    W.password = given;
  };
  const addWallet = (name, kind) => {
    W.created += 1;
    const n = W.status.wallets.length + 1;
    const w = {
      id: `new${W.created}`,
      name: name.trim() || `Wallet ${n}`,
      address: "0x" + String(W.created).padStart(40, "9"),
      kind,
      active: !W.status.wallets.some((x) => x.active),
    };
    W.status.wallets.push(w);
    W.status.initialized = true;
    W.status.unlocked = true;
    return w;
  };
  const handlers = {
    cmd_wallet_status: () => copy(W.status),
    cmd_wallet_unlock: ({ password }) => {
      if (W.status.wallets.length === 0) fail("NO_WALLET");
      if (password !== W.password) fail("WRONG_PASSWORD");
      W.status.unlocked = true;
      return copy(W.status);
    },
    cmd_wallet_lock: () => {
      W.status.unlocked = false;
      return null;
    },
    cmd_wallet_create: ({ name, password }) => {
      vaultPassword(password);
      const w = addWallet(name, "mnemonic");
      return { id: w.id, address: w.address, mnemonic: W.phrase };
    },
    cmd_wallet_import_mnemonic: ({ name, phrase, password }) => {
      vaultPassword(password);
      if (phrase.trim().split(/\s+/).some((word) => !W.words.includes(word))) fail("INVALID_MNEMONIC");
      return addWallet(name, "mnemonic").id;
    },
    cmd_wallet_import_private_key: ({ name, privateKey, password }) => {
      vaultPassword(password);
      if (!/^[0-9a-fA-F]{64}$/.test(privateKey.trim().replace(/^(0x)+/, ""))) fail("INVALID_PRIVATE_KEY");
      return addWallet(name, "privkey").id;
    },
    cmd_wallet_rename: ({ id, name }) => {
      const w = find(id) ?? fail("NO_SUCH_WALLET");
      w.name = name.trim();
      return null;
    },
    cmd_wallet_remove: ({ id }) => {
      const was = find(id);
      W.status.wallets = W.status.wallets.filter((w) => w.id !== id);
      if (was?.active && W.status.wallets[0]) W.status.wallets[0].active = true;
      return null;
    },
    cmd_wallet_set_active: ({ id }) => {
      if (!find(id)) fail("NO_SUCH_WALLET");
      for (const w of W.status.wallets) w.active = w.id === id;
      return null;
    },
    cmd_wallet_set_network: ({ key }) => {
      if (!NETWORKS.some((n) => n.key === key)) fail("NO_SUCH_NETWORK");
      W.status.active_network = key;
      return null;
    },
    cmd_wallet_set_explorer_key: ({ key }) => {
      W.status.has_explorer_key = key.trim() !== "";
      return null;
    },
    cmd_wallet_set_auto_lock: ({ minutes }) => {
      W.status.auto_lock_minutes = minutes;
      return null;
    },
    cmd_wallet_reveal_private_key: ({ id, password }) => {
      if (!W.status.unlocked) fail("LOCKED");
      if (password !== W.password) fail("WRONG_PASSWORD");
      if (!find(id)) fail("NO_SUCH_WALLET");
      return W.key;
    },
    cmd_wallet_balances: () => copy(W.balances[W.status.active_network]),
    cmd_wallet_estimate_fee: () => copy(W.estimate),
    cmd_wallet_send: () => W.sendHash,
    cmd_wallet_activity: () => copy(W.activity),
    cmd_wallet_contacts: () => copy(W.contacts),
    cmd_wallet_contact_add: ({ name, address }) => {
      if (!/^0x[0-9a-fA-F]{40}$/.test(address.trim())) fail("BAD_ADDRESS");
      if (W.contacts.some((c) => c.address.toLowerCase() === address.trim().toLowerCase())) fail("CONTACT_EXISTS");
      W.contacts.push({ id: `c${W.contacts.length + 1}`, name: name.trim() || address.trim(), address: address.trim() });
      return null;
    },
    cmd_wallet_contact_remove: ({ id }) => {
      W.contacts = W.contacts.filter((c) => c.id !== id);
      return null;
    },
    cmd_wallet_export_backup: () => W.exportPath,
    cmd_wallet_import_backup: () => W.importCount,
    cmd_wallet_networks: () => copy(NETWORKS),
    cmd_wallet_backup_format: () => ({ name: "ZoveZada", ext: "zovezada" }),
    cmd_wallet_wordlist: () => [...W.words],
    cmd_wallet_qr: ({ data }) =>
      `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 29 29" width="100%" height="100%"><rect width="29" height="29" fill="#fff"/>` +
      Array.from({ length: 120 }, (_, i) => ((i * 7 + data.length) % 21) + 4)
        .map((x, i) => `<rect x="${x}" y="${(i % 21) + 4}" width="1" height="1" fill="#0a0a0c"/>`)
        .join("") +
      `</svg>`,
  };
  for (const [name, body] of Object.entries(handlers)) window.__fake.handlers[name] = scripted(name, body);
  // Copies land here instead of the system clipboard.
  window.__copied = [];
  Object.defineProperty(navigator, "clipboard", {
    configurable: true,
    value: { writeText: async (text) => void window.__copied.push(text) },
  });
  window.__wallet = W;
}

const stillOpen = new Set();

/** Closes the pages a failed test left open, so the suite can end. */
export async function closeLeftOpen() {
  for (const p of stillOpen) await p.close().catch(() => {});
  stillOpen.clear();
}

/**
 * Opens the main page with the fake wallet and switches to the wallet workspace. `state` changes
 * the fake's state before the workspace opens (as a function run in the page, given the state).
 */
export async function openWallet(env, status, config = {}) {
  const p = await openPage(env, "/index.html", config);
  stillOpen.add(p);
  await p.page.evaluate(installFakeWallet, { status, password: PASSWORD, phrase: PHRASE, key: PRIVATE_KEY, words: WORDS });
  if (config.before) await p.page.evaluate(config.before);
  await p.page.locator("button[data-workspace=wallet]").click();
  return {
    ...p,
    async close() {
      stillOpen.delete(p);
      await p.close();
    },
    wallet: () => p.page.evaluate(() => window.__wallet),
    setWallet: (change, arg) => p.page.evaluate(change, arg),
    argsOf: async (name) => (await p.calls()).filter((c) => c.name === name).map((c) => c.args),
    count: async (name) => (await p.names()).filter((n) => n === name).length,
    copied: () => p.page.evaluate(() => window.__copied),
  };
}

/** Whether `secret` is anywhere in the page: its markup, attributes or the values of its fields. */
export function pageHolds(page, secret) {
  return page.evaluate((s) => {
    if (document.documentElement.outerHTML.includes(s)) return true;
    return [...document.querySelectorAll("input, textarea")].some((el) => el.value.includes(s));
  }, secret);
}
