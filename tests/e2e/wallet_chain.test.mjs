// The chain commands through the real program: anvil as the test network's node with a small
// ERC-20 token deployed, a vault written beside it with an ethers keystore, and a loopback block
// explorer. The window's wallet screens are not part of this suite; the page's bridge calls the
// commands as those screens will.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { FUNDER as funder, ethers, startChain, writeVault } from "./chain-rig.mjs";
import { startConfigured } from "./webdriver.mjs";

const { Wallet, keccak256, Transaction } = ethers;
const wallet = new Wallet("0x" + "5e".repeat(32));
const recipient = "0x" + "3c".repeat(20);
const password = "correct horse";
let chain, explorer, session;

const rpc = (...call) => chain.rpc(...call);
const receipt = (hash) => chain.receipt(hash);

before(async () => {
  chain = await startChain();
  await chain.fund(wallet.address, 5n * 10n ** 18n);
  await chain.fundToken(wallet.address, 700n * 10n ** 6n);
  explorer = await chain.startExplorer((action) => action === "txlist"
    ? [{ hash: "0xn1", from: wallet.address.toLowerCase(), to: recipient, value: "1000000000000000000", timeStamp: "20", isError: "0" }]
    : [{ hash: "0xt1", from: funder, to: wallet.address.toLowerCase(), value: "700000000", tokenDecimal: "6", tokenSymbol: "WEXA", timeStamp: "30" }]);

  // The vault: one wallet whose keystore ethers wrote, and an explorer key in clear text.
  writeVault(process.env.HOME, { wallet, password, id: "6f1c2a34-5b6d-4e7f-8a9b-0c1d2e3f4a5b", name: "E2E",
    registry: { explorer_api_key: "e2e-key" } });

  session = await startConfigured("wallet-chain", chain.config(explorer.origin), { settle: false });
});

after(async () => {
  await session?.quit();
  chain?.stop();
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
  assert.deepEqual(explorer.seen, ["txlist", "tokentx"]);
});
