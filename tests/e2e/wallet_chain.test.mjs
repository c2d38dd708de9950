// The chain commands through the real program: anvil as the test network's node with a small
// ERC-20 token deployed, a vault written beside it with an ethers keystore, and a loopback block
// explorer. The window's wallet screens are not part of this suite; the page's bridge calls the
// commands as those screens will.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createServer } from "node:http";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { Session } from "./webdriver.mjs";

const chainDir = new URL("../wallet/chain/", import.meta.url).pathname;
const { Wallet, keccak256, encryptKeystoreJsonSync, Transaction } = createRequire(join(chainDir, "package.json"))("ethers");

const funder = "0xf39fd6e51aad88f6f4ce6ab8827279cfffb92266";
const wallet = new Wallet("0x" + "5e".repeat(32));
const recipient = "0x" + "3c".repeat(20);
const password = "correct horse";
const explorerSeen = [];
let anvil, rpcUrl, token, explorer, session;

async function rpc(method, params = []) {
  const reply = await (await fetch(rpcUrl, { method: "POST", headers: { "content-type": "application/json" },
    body: JSON.stringify({ jsonrpc: "2.0", id: 1, method, params }) })).json();
  if (reply.error) throw new Error(`${method}: ${JSON.stringify(reply.error)}`);
  return reply.result;
}

async function until(what, probe, seconds = 60) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch {}
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setImmediate(resolve));
  }
}

const receipt = (hash) => until(`receipt ${hash}`, () => rpc("eth_getTransactionReceipt", [hash]));
const word = (n) => BigInt(n).toString(16).padStart(64, "0");

before(async () => {
  const probe = createServer();
  await new Promise((resolve) => probe.listen(0, "127.0.0.1", resolve));
  const port = probe.address().port;
  await new Promise((resolve) => probe.close(resolve));
  anvil = spawn(join(chainDir, "node_modules/@foundry-rs/anvil-linux-amd64/bin/anvil"),
    ["--host", "127.0.0.1", "--port", String(port), "--chain-id", "80002", "--silent"], { stdio: "ignore" });
  rpcUrl = `http://127.0.0.1:${port}`;
  await until("anvil", () => rpc("eth_chainId"));

  const bytecode = readFileSync(new URL("../wallet/fixtures/TestToken.bin", import.meta.url), "utf8").trim();
  const deployed = await receipt(await rpc("eth_sendTransaction", [{ from: funder, data: "0x" + bytecode + word(6) + word(10n ** 12n) }]));
  token = deployed.contractAddress;
  await receipt(await rpc("eth_sendTransaction", [{ from: funder, to: wallet.address, value: "0x" + (5n * 10n ** 18n).toString(16) }]));
  const transfer = "0xa9059cbb" + word(BigInt(wallet.address)) + word(700n * 10n ** 6n);
  await receipt(await rpc("eth_sendTransaction", [{ from: funder, to: token, data: transfer }]));

  explorer = createServer((req, res) => {
    const url = new URL(req.url, "http://explorer");
    explorerSeen.push(url.searchParams.get("action"));
    const rows = url.searchParams.get("action") === "txlist"
      ? [{ hash: "0xn1", from: wallet.address.toLowerCase(), to: recipient, value: "1000000000000000000", timeStamp: "20", isError: "0" }]
      : [{ hash: "0xt1", from: funder, to: wallet.address.toLowerCase(), value: "700000000", tokenDecimal: "6", tokenSymbol: "WEXA", timeStamp: "30" }];
    res.writeHead(200, { "content-type": "application/json" });
    res.end(JSON.stringify({ status: "1", message: "OK", result: rows }));
  });
  await new Promise((resolve) => explorer.listen(0, "127.0.0.1", resolve));

  // The vault: one wallet whose keystore ethers wrote, and an explorer key in clear text.
  const id = "6f1c2a34-5b6d-4e7f-8a9b-0c1d2e3f4a5b";
  const base = join(process.env.HOME, ".vevozodid");
  mkdirSync(join(base, "wallets"), { recursive: true, mode: 0o700 });
  writeFileSync(join(base, "wallets", `${id}.keystore`),
    encryptKeystoreJsonSync({ address: wallet.address, privateKey: wallet.privateKey }, password, { scrypt: { N: 1024 } }), { mode: 0o600 });
  writeFileSync(join(base, "wallets.json"), JSON.stringify({
    active_id: id, active_network: "amoy", explorer_api_key: "e2e-key", address_book: [], auto_lock_minutes: 5,
    wallets: [{ id, name: "E2E", address: wallet.address, kind: "privkey", created_at: "2026-01-01T00:00:00+00:00" }],
  }), { mode: 0o600 });

  const config = `${process.env.VZ_E2E_TMP}/wallet-chain-config.json`;
  writeFileSync(config, JSON.stringify({ rpc: { amoy: rpcUrl, polygon: rpcUrl }, wexa_token: token,
    explorer_origin: `http://127.0.0.1:${explorer.address().port}` }));
  session = await Session.start({ binary: process.env.VZ_BINARY, args: ["--test-config", config] });
  await session.waitFor(`return document.readyState === "complete" && !!window.__vevozodid;`);
});

after(async () => {
  await session?.quit();
  explorer?.close();
  anvil?.kill("SIGTERM");
});

test("balances and a preview answer while the vault is locked; a send needs it unlocked", async () => {
  assert.deepEqual(await session.invoke("cmd_wallet_balances"), {
    ok: true, value: { network: "Polygon Amoy", native_symbol: "POL", native: "5.000000000000000000", wexa: "700.000000" },
  });
  const preview = await session.invoke("cmd_wallet_estimate_fee", { to: recipient, amount: "1", asset: "native" });
  assert.equal(preview.ok, true);
  assert.equal(preview.value.gas_limit, "21000");
  assert.equal(preview.value.enough_for_gas && preview.value.enough_balance, true);
  assert.deepEqual(await session.invoke("cmd_wallet_send", { to: recipient, amount: "1", asset: "native" }),
    { ok: false, error: "LOCKED", isError: false });
});

test("an unlocked vault sends the coin and the token; the node mines what ethers reads back", async () => {
  assert.equal((await session.invoke("cmd_wallet_unlock", { password })).ok, true);
  const native = await session.invoke("cmd_wallet_send", { to: recipient, amount: "1", asset: "native" });
  assert.equal(native.ok, true, JSON.stringify(native));
  const mined = await receipt(native.value);
  assert.equal(mined.status, "0x1");
  assert.equal(BigInt(await rpc("eth_getBalance", [recipient, "latest"])), 10n ** 18n);

  const sent = await session.invoke("cmd_wallet_send", { to: recipient, amount: "12.5", asset: "wexa" });
  assert.equal(sent.ok, true, JSON.stringify(sent));
  assert.equal((await receipt(sent.value)).status, "0x1");
  const balances = await session.invoke("cmd_wallet_balances");
  assert.equal(balances.value.wexa, "687.500000");

  // ethers rebuilds the signed envelope from the node's copy: same signer, same hash.
  const tx = await rpc("eth_getTransactionByHash", [sent.value]);
  const rebuilt = Transaction.from({ type: 2, chainId: 80002n, nonce: Number(tx.nonce), maxPriorityFeePerGas: BigInt(tx.maxPriorityFeePerGas),
    maxFeePerGas: BigInt(tx.maxFeePerGas), gasLimit: BigInt(tx.gas), to: tx.to, value: BigInt(tx.value), data: tx.input,
    accessList: [], signature: { r: tx.r, s: tx.s, yParity: Number(tx.yParity) } });
  assert.equal(rebuilt.from, wallet.address);
  assert.equal(keccak256(rebuilt.serialized), sent.value);
});

test("the activity comes from the explorer, newest first", async () => {
  const activity = await session.invoke("cmd_wallet_activity");
  assert.deepEqual(activity, { ok: true, value: [
    { hash: "0xt1", direction: "in", counterparty: funder, asset: "WEXA", amount: "700.000000", timestamp: 30, success: true },
    { hash: "0xn1", direction: "out", counterparty: recipient, asset: "POL", amount: "1.000000000000000000", timestamp: 20, success: true },
  ] });
  assert.deepEqual(explorerSeen, ["txlist", "tokentx"]);
});
