// A local test chain for the wallet suites: anvil as the test network's node (chain id 80002),
// the test token deployed from its committed bytecode, a loopback block explorer whose rows the
// suite supplies, and a loopback proxy in front of the node that can hold back its answers.
import { spawn } from "node:child_process";
import { createServer } from "node:http";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";

const chainDir = new URL("../wallet/chain/", import.meta.url).pathname;
export const ethers = createRequire(join(chainDir, "package.json"))("ethers");

/** anvil's first account: unlocked, with plenty to fund and deploy from. */
export const FUNDER = "0xf39fd6e51aad88f6f4ce6ab8827279cfffb92266";

/** Polls `probe` until it answers something truthy; its failures count as "not yet". */
export async function until(what, probe, seconds = 60) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch {}
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

/**
 * A vault in `home` holding one wallet, the ethers `wallet`, whose keystore ethers writes under
 * `password`; `registry` adds to or replaces members of the registry written beside it.
 */
export function writeVault(home, { wallet, password, id, name, registry = {} }) {
  const base = join(home, ".vevozodid");
  mkdirSync(join(base, "wallets"), { recursive: true, mode: 0o700 });
  writeFileSync(join(base, "wallets", `${id}.keystore`),
    ethers.encryptKeystoreJsonSync({ address: wallet.address, privateKey: wallet.privateKey }, password, { scrypt: { N: 1024 } }),
    { mode: 0o600 });
  writeFileSync(join(base, "wallets.json"), JSON.stringify({
    active_id: id, active_network: "amoy", explorer_api_key: null, address_book: [], auto_lock_minutes: 5,
    wallets: [{ id, name, address: wallet.address, kind: "privkey", created_at: "2026-01-01T00:00:00+00:00" }],
    ...registry,
  }), { mode: 0o600 });
}

/** One 32-byte ABI word. */
export const word = (n) => BigInt(n).toString(16).padStart(64, "0");

const freePort = async () => {
  const probe = createServer();
  await new Promise((resolve) => probe.listen(0, "127.0.0.1", resolve));
  const port = probe.address().port;
  await new Promise((resolve) => probe.close(resolve));
  return port;
};

/** Starts anvil and deploys the test token (6 decimals); `stop()` ends both the node and the explorer. */
export async function startChain() {
  const port = await freePort();
  const anvil = spawn(join(chainDir, "node_modules/@foundry-rs/anvil-linux-amd64/bin/anvil"),
    ["--host", "127.0.0.1", "--port", String(port), "--chain-id", "80002", "--silent"], { stdio: "ignore" });
  const url = `http://127.0.0.1:${port}`;
  const rpc = async (method, params = []) => {
    const reply = await (await fetch(url, { method: "POST", headers: { "content-type": "application/json" },
      body: JSON.stringify({ jsonrpc: "2.0", id: 1, method, params }) })).json();
    if (reply.error) throw new Error(`${method}: ${JSON.stringify(reply.error)}`);
    return reply.result;
  };
  const receipt = (hash) => until(`receipt ${hash}`, () => rpc("eth_getTransactionReceipt", [hash]));
  await until("anvil", () => rpc("eth_chainId"));

  const bytecode = readFileSync(new URL("../wallet/fixtures/TestToken.bin", import.meta.url), "utf8").trim();
  const deployed = await receipt(await rpc("eth_sendTransaction", [{ from: FUNDER, data: "0x" + bytecode + word(6) + word(10n ** 12n) }]));
  const token = deployed.contractAddress;

  const chain = {
    url,
    token,
    rpc,
    receipt,
    /** Sends `wei` of the coin from the funder to `to` and waits for it to be mined. */
    fund: async (to, wei) =>
      receipt(await rpc("eth_sendTransaction", [{ from: FUNDER, to, value: "0x" + BigInt(wei).toString(16) }])),
    /** Sends `units` (smallest units) of the token from the funder to `to`. */
    fundToken: async (to, units) =>
      receipt(await rpc("eth_sendTransaction", [{ from: FUNDER, to: token, data: "0xa9059cbb" + word(BigInt(to)) + word(units) }])),
    explorer: null,
    /** A loopback explorer answering `rows(action)` for every account query; it records the actions asked. */
    startExplorer: async (rows) => {
      const seen = [];
      const server = createServer((req, res) => {
        const action = new URL(req.url, "http://explorer").searchParams.get("action");
        seen.push(action);
        res.writeHead(200, { "content-type": "application/json" });
        res.end(JSON.stringify({ status: "1", message: "OK", result: rows(action) }));
      });
      await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
      chain.explorer = server;
      return { origin: `http://127.0.0.1:${server.address().port}`, seen };
    },
    proxy: null,
    /**
     * A proxy in front of the node: every request goes on to it at once. The answer to a method
     * given to `hold` never comes back (the node has acted on the request all the same); a method
     * given to `before` runs that step on the node first. `seen` lists the methods asked.
     */
    startProxy: async () => {
      const held = new Set();
      const steps = new Map();
      const seen = [];
      const server = createServer(async (req, res) => {
        let body = "";
        for await (const chunk of req) body += chunk;
        let method = null;
        try {
          method = JSON.parse(body).method;
        } catch {}
        seen.push(method);
        await steps.get(method)?.(JSON.parse(body));
        const answer = await fetch(url, { method: "POST", headers: { "content-type": "application/json" }, body });
        const text = await answer.text();
        if (held.has(method)) return;  // until the client hangs up, or the proxy stops
        res.writeHead(answer.status, { "content-type": "application/json" });
        res.end(text);
      });
      await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
      chain.proxy = server;
      return {
        url: `http://127.0.0.1:${server.address().port}`,
        seen,
        hold: (method) => held.add(method),
        before: (method, step) => steps.set(method, step),
        clear: () => {
          held.clear();
          steps.clear();
        },
      };
    },
    /** The --test-config members that point the program at this chain. */
    config: (explorerOrigin) => ({ rpc: { amoy: url, polygon: url }, wexa_token: token,
      ...(explorerOrigin ? { explorer_origin: explorerOrigin } : {}) }),
    stop: () => {
      chain.explorer?.close();
      chain.proxy?.closeAllConnections();
      chain.proxy?.close();
      anvil.kill("SIGTERM");
    },
  };
  return chain;
}
