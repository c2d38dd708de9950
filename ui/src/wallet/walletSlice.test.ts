import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createAppStore, type AppStoreState } from "../store/appStore";
import { installFakeBridge, settle, type FakeBridge } from "../test/fakeBridge";
import { EMPTY_WALLET, FEE_PREVIEW_DELAY_MS, type WalletData } from "./walletSlice";
import { FALLBACK_STATUS } from "./status";

let bridge: FakeBridge;
/** The answers of the calls on their way, in the order they were asked. */
let pending: { resolve: (value: unknown) => void; reject: (error: unknown) => void }[];

beforeEach(() => {
  bridge = installFakeBridge();
  pending = [];
});

function deferred(command: string) {
  bridge.on(command, () => new Promise((resolve, reject) => pending.push({ resolve, reject })));
}

const status = (n: number) => ({ ...FALLBACK_STATUS, initialized: true, auto_lock_minutes: n });
const balances = (n: number) => ({ network: "amoy", native: String(n), wexa: null, native_symbol: "POL" });
const transfer = (n: number) =>
  ({ hash: `0x${n}`, direction: "in", counterparty: "0x2", amount: "1", asset: "POL", timestamp: n, success: true }) as const;

type Fetch = {
  command: string;
  load: (s: AppStoreState) => unknown;
  forget: (s: AppStoreState) => void;
  answer: (n: number) => unknown;
  shown: (n: number) => Partial<WalletData>;
};

const FETCHES: [string, Fetch][] = [
  ["status", {
    command: "cmd_wallet_status",
    load: (s) => s.reloadWalletStatus(),
    forget: (s) => s.closeWalletStatus(),
    answer: status,
    shown: (n) => ({ status: status(n) }),
  }],
  ["balances", {
    command: "cmd_wallet_balances",
    load: (s) => s.loadWalletBalances(),
    forget: (s) => s.forgetWalletBalances(),
    answer: balances,
    shown: (n) => ({ balances: { value: balances(n), loading: false, failed: false } }),
  }],
  ["contacts", {
    command: "cmd_wallet_contacts",
    load: (s) => s.loadWalletContacts(),
    forget: (s) => s.forgetWalletContacts(),
    answer: (n) => [{ id: `c${n}`, name: "Band", address: "0x1" }],
    shown: (n) => ({ contacts: [{ id: `c${n}`, name: "Band", address: "0x1" }] }),
  }],
  ["activity", {
    command: "cmd_wallet_activity",
    load: (s) => s.loadWalletActivity(),
    forget: (s) => s.forgetWalletActivity(),
    answer: (n) => [transfer(n)],
    shown: (n) => ({ activity: { items: [transfer(n)], loading: false, error: null } }),
  }],
];

describe.each(FETCHES)("the wallet's %s", (_, f) => {
  /** A store whose first fetch is on its way. */
  const asked = () => {
    deferred(f.command);
    const store = createAppStore();
    f.load(store.getState());
    return store;
  };

  it("keeps the newest answer when an older one arrives after it", async () => {
    const store = asked();
    f.load(store.getState());
    pending[1]!.resolve(f.answer(2));
    await settle();
    pending[0]!.resolve(f.answer(1));
    await settle();
    expect(store.getState().wallet).toMatchObject(f.shown(2));
  });

  it("drops an answer that arrives after its view let go", async () => {
    const store = asked();
    f.forget(store.getState());
    pending[0]!.resolve(f.answer(1));
    await settle();
    expect(store.getState().wallet).toEqual(EMPTY_WALLET);
  });
});

it("the networks: an older answer arriving after the newest one is dropped", async () => {
  deferred("cmd_wallet_networks");
  const store = createAppStore();
  const network = (key: string) => ({ key, name: key, chain_id: 1, rpc: "", explorer: "", native_symbol: "POL", wexa_token: null, testnet: true });
  store.getState().loadWalletNetworks();
  store.getState().loadWalletNetworks();
  pending[1]!.resolve([network("new")]);
  await settle();
  pending[0]!.resolve([network("old")]);
  await settle();
  expect(store.getState().wallet.networks.map((n) => n.key)).toEqual(["new"]);
});

describe("failed wallet fetches", () => {
  it.each([
    ["status shows the setup form", "cmd_wallet_status", (s: AppStoreState) => s.reloadWalletStatus(), { status: FALLBACK_STATUS }],
    ["balances keep the last answer and say they failed", "cmd_wallet_balances", (s: AppStoreState) => s.loadWalletBalances(),
      { balances: { value: balances(1), loading: false, failed: true } }],
    ["contacts empty the list", "cmd_wallet_contacts", (s: AppStoreState) => s.loadWalletContacts(), { contacts: [] }],
    ["activity shows the mapped error", "cmd_wallet_activity", (s: AppStoreState) => s.loadWalletActivity(),
      { activity: { items: [], loading: false, error: "Enter a valid amount." } }],
  ])("%s", async (_, command, load, shown) => {
    const store = createAppStore();
    bridge.on("cmd_wallet_balances", () => balances(1));
    bridge.on("cmd_wallet_contacts", () => [{ id: "c1", name: "Band", address: "0x1" }]);
    await store.getState().loadWalletBalances();
    store.getState().loadWalletContacts();
    await settle();
    bridge.on(command, () => Promise.reject("BAD_AMOUNT"));
    await load(store.getState());
    await settle();
    expect(store.getState().wallet).toMatchObject(shown);
  });
});

describe("the send form", () => {
  const transfer = (amount: string) => ({ to: "0x1", amount, asset: "native" });
  const estimate = (fee: string) => ({ native_symbol: "POL", asset_symbol: "POL", gas_limit: "21000",
    fee_native: fee, native_balance: "1", asset_balance: "1", enough_for_gas: true, enough_balance: true });
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("previews only the last change, and an abandoned preview's answer is dropped", async () => {
    deferred("cmd_wallet_estimate_fee");
    const store = createAppStore();
    store.getState().previewWalletFee(transfer("1"));
    await vi.advanceTimersByTimeAsync(FEE_PREVIEW_DELAY_MS - 1);
    store.getState().previewWalletFee(transfer("2"));
    expect(store.getState().wallet.send.estimating).toBe(true);
    await vi.advanceTimersByTimeAsync(FEE_PREVIEW_DELAY_MS);
    expect(bridge.calls.map((c) => c.args)).toEqual([transfer("2")]);
    store.getState().previewWalletFee(transfer("3")); // before the answer for "2"
    pending[0]!.resolve(estimate("9"));
    await vi.advanceTimersByTimeAsync(FEE_PREVIEW_DELAY_MS);
    pending[1]!.resolve(estimate("0.5"));
    await settle();
    expect(store.getState().wallet.send).toMatchObject({ estimate: estimate("0.5"), estimating: false });

    store.getState().previewWalletFee(transfer("4"));
    store.getState().forgetWalletSend();
    await vi.advanceTimersByTimeAsync(FEE_PREVIEW_DELAY_MS);
    expect(bridge.calls.map((c) => c.args.amount), "the closed form's timer asks nothing").toEqual(["2", "3"]);
  });

  it("keeps the hash until the next send starts; a send's answer after the form closed changes nothing", async () => {
    const store = createAppStore();
    bridge.on("cmd_wallet_balances", () => balances(1));
    bridge.on("cmd_wallet_send", () => "0xabc");
    const after = { sent: vi.fn(), reload: vi.fn() };
    await store.getState().sendWalletTransfer(transfer("1"), after);
    expect(bridge.names()).toEqual(["cmd_wallet_send", "cmd_wallet_balances"]);
    expect(after.sent).toHaveBeenCalledOnce();
    expect(after.reload).toHaveBeenCalledOnce();
    store.getState().previewWalletFee(transfer("2"));
    expect(store.getState().wallet.send).toMatchObject({ sentHash: "0xabc", sending: false, error: null });

    deferred("cmd_wallet_send");
    const late = { sent: vi.fn(), reload: vi.fn() };
    const sending = store.getState().sendWalletTransfer(transfer("2"), late);
    expect(store.getState().wallet.send).toMatchObject({ sentHash: null, sending: true });
    store.getState().forgetWalletSend();
    pending[0]!.reject("LOCKED");
    await sending;
    expect(store.getState().wallet.send).toEqual(EMPTY_WALLET.send);
    expect(late.sent).not.toHaveBeenCalled();
  });

  it("a send that may have gone out empties the form like a success; a refusal keeps it", async () => {
    const hash = "0x" + "ab".repeat(32);
    // [the back end's failure, what the form keeps of it, whether the form empties]
    const cases: [string, Partial<WalletData["send"]>, boolean][] = [
      [`MAYBE_SENT: ${hash}: Timeout was reached: Operation timed out`,
        { maybeSent: { hash, reason: "Timeout was reached: Operation timed out" }, error: null }, true],
      [`MAYBE_SENT: ${hash}: send: no tx hash`, { maybeSent: { hash, reason: "send: no tx hash" }, error: null }, true],
      ['{"code":-32000,"message":"nonce too low"}', { maybeSent: null, error: '{"code":-32000,"message":"nonce too low"}' }, false],
      ["LOCKED", { maybeSent: null, error: "Unlock the vault first." }, false],
      // Not a hash of 32 bytes: a plain failure, shown as it stands.
      ["MAYBE_SENT: 0xfeed: x", { maybeSent: null, error: "MAYBE_SENT: 0xfeed: x" }, false],
    ];
    for (const [failure, kept, empties] of cases) {
      const store = createAppStore();
      bridge.calls.length = 0;
      bridge.on("cmd_wallet_balances", () => balances(1));
      bridge.on("cmd_wallet_send", () => {
        throw failure;
      });
      const after = { sent: vi.fn(), reload: vi.fn() };
      await store.getState().sendWalletTransfer(transfer("1"), after);
      expect(store.getState().wallet.send, failure).toMatchObject({ ...kept, sentHash: null, sending: false });
      expect(after.sent.mock.calls.length, failure).toBe(empties ? 1 : 0);
      expect(after.reload.mock.calls.length, failure).toBe(empties ? 1 : 0);
      expect(bridge.names().includes("cmd_wallet_balances"), failure).toBe(empties);
    }
  });
});

describe("the word list", () => {
  it("is asked once and kept in the store; a failed ask is repeated the next time", async () => {
    const store = createAppStore();
    bridge.on("cmd_wallet_wordlist", () => {
      throw "boom";
    });
    await store.getState().loadWalletWordList();
    expect(store.getState().wallet.wordList).toBeNull();
    bridge.on("cmd_wallet_wordlist", () => ["abandon", "ability"]);
    await Promise.all([store.getState().loadWalletWordList(), store.getState().loadWalletWordList()]);
    await store.getState().loadWalletWordList();
    await settle();
    expect(bridge.names().filter((n) => n === "cmd_wallet_wordlist")).toHaveLength(2);
    expect(store.getState().wallet.wordList?.set.has("ability")).toBe(true);
  });
});
