// The wallet's back-end calls. The workspace's status, the networks, the active wallet's balances,
// the contacts, the activity and the send form's fee preview and transfer live here with the
// actions that fetch them; every other wallet command is an action that answers its promise. A fetch drops answers older than the newest one
// and those that arrive after its view let go of them.
import {
  invoke,
  type ActivityItem,
  type Balances,
  type BackupFormat,
  type Contact,
  type CreatedWallet,
  type FeeEstimate,
  type Network,
  type WalletStatus,
} from "../bridge";
import { asks } from "../lib/asks";
import type { SliceContext } from "../store/slice";
import { FALLBACK_STATUS, shownError } from "./status";

export interface WalletBalances {
  value: Balances | null;
  loading: boolean;
  failed: boolean;
}

export interface WalletActivity {
  items: ActivityItem[];
  loading: boolean;
  error: string | null;
}

/** What the back end answered the send form. */
export interface WalletSend {
  /** The fee preview of the form as it stands; the previous one stays while a new one is pending. */
  estimate: FeeEstimate | null;
  estimating: boolean;
  sending: boolean;
  /** The last transfer's hash; it stays until the next send starts. */
  sentHash: string | null;
  /** A transfer whose broadcast lost its answer: its own hash and why; it stays as `sentHash` does. */
  maybeSent: MaybeSent | null;
  error: string | null;
}

export interface MaybeSent {
  hash: string;
  reason: string;
}

// The back end's answer for a broadcast that may have reached the network: "MAYBE_SENT: ", the
// signed transaction's hash, ": " and the failure's text.
const MAYBE_SENT = /^MAYBE_SENT: (0x[0-9a-f]{64}): ([\s\S]*)$/;

/** The transfer named by a send's failure when its outcome is unknown; null for a plain failure. */
export function maybeSentOf(error: unknown): MaybeSent | null {
  const m = typeof error === "string" ? MAYBE_SENT.exec(error) : null;
  return m ? { hash: m[1]!, reason: m[2]! } : null;
}

/** The recovery-phrase word list, with the same words as a set for lookups. */
export interface WordList {
  words: string[];
  set: Set<string>;
}

export interface WalletData {
  /** The workspace's status; null until its first answer. */
  status: WalletStatus | null;
  /** The built-in networks; empty until they have arrived. */
  networks: Network[];
  balances: WalletBalances;
  contacts: Contact[];
  activity: WalletActivity;
  send: WalletSend;
  /** The recovery-phrase word list once it has arrived; kept for the rest of the run. */
  wordList: WordList | null;
}

/** A transfer as the back end's fee preview and send take it. */
export type Transfer = { to: string; amount: string; asset: string };

/** The password a new wallet is made with; the vault's own once it exists. */
export type WithPassword = { password?: string | null };

export interface WalletSlice {
  wallet: WalletData;

  /** The vault's status, for the title bar's chip. */
  walletStatus(): Promise<WalletStatus>;
  /** Fetches the workspace's status; a failure shows the setup form. */
  reloadWalletStatus(): void;
  /** Forgets the workspace's status and drops the answer on its way (the workspace has closed). */
  closeWalletStatus(): void;

  /** The built-in networks, as Player Info shows them. */
  walletNetworks(): Promise<Network[]>;
  /** Fetches the networks into the store; a failure keeps the list there is. */
  loadWalletNetworks(): void;
  setWalletNetwork(key: string): Promise<void>;

  /** Fetches the active wallet's balances; resolves once the answer, or the failure, is stored. */
  loadWalletBalances(): Promise<void>;
  forgetWalletBalances(): void;

  /** Fetches the contacts; a failure empties the list. */
  loadWalletContacts(): void;
  forgetWalletContacts(): void;
  /** Adds a contact and fetches the list again; a failure rejects with the back end's error. */
  addWalletContact(name: string, address: string): Promise<void>;
  /** Removes a contact and fetches the list again; a failure changes nothing. */
  removeWalletContact(id: string): Promise<void>;

  /** Fetches the active wallet's recent transfers; a failure keeps the items and shows its error. */
  loadWalletActivity(): void;
  forgetWalletActivity(): void;
  setWalletExplorerKey(key: string): Promise<void>;

  unlockWallet(password: string): Promise<void>;
  lockWallet(): Promise<void>;
  createWallet(args: { name: string } & WithPassword): Promise<CreatedWallet>;
  importWalletPhrase(args: { name: string; phrase: string } & WithPassword): Promise<void>;
  importWalletKey(args: { name: string; privateKey: string } & WithPassword): Promise<void>;
  setActiveWallet(id: string): Promise<void>;
  renameWallet(id: string, name: string): Promise<void>;
  removeWallet(id: string): Promise<void>;
  setWalletAutoLock(minutes: number): Promise<void>;
  revealWalletKey(id: string, password: string): Promise<string>;

  /**
   * Abandons the pending fee preview; asks for one for `transfer` 600 ms later, estimating
   * meanwhile, or clears the estimate when there is nothing to preview (null).
   */
  previewWalletFee(transfer: Transfer | null): void;
  /**
   * Sends the transfer, sending meanwhile. On success its hash is kept, the estimate cleared and
   * `after.sent` called (the form empties itself), then the balances are fetched again and
   * `after.reload` is called; a failure shows its mapped text. A failure that names a transfer
   * which may have been sent is kept as `maybeSent` and otherwise treated as a success, so the
   * emptied form cannot pay a second time unseen.
   */
  sendWalletTransfer(transfer: Transfer, after: { sent: () => void; reload: () => void }): Promise<void>;
  /** Forgets the send form's answers and drops those on their way (the form has closed). */
  forgetWalletSend(): void;
  walletQr(data: string): Promise<string>;
  /** Asks for the word list unless it is here or on its way; a failed ask is repeated next time. */
  loadWalletWordList(): Promise<void>;

  walletBackupFormat(): Promise<BackupFormat>;
  /** Seals every wallet into a file the back end asks for; null when no file was chosen. */
  exportWalletBackup(password: string): Promise<string | null>;
  /** Restores wallets from a backup file; the answer is how many were added. */
  importWalletBackup(args: { backupPassword: string; vaultPassword?: string | null }): Promise<number>;
}

const NO_BALANCES: WalletBalances = { value: null, loading: true, failed: false };
const NO_ACTIVITY: WalletActivity = { items: [], loading: true, error: null };
const NO_SEND: WalletSend = { estimate: null, estimating: false, sending: false, sentHash: null, maybeSent: null, error: null };

export const FEE_PREVIEW_DELAY_MS = 600;

export const EMPTY_WALLET: WalletData = {
  status: null,
  networks: [],
  balances: NO_BALANCES,
  contacts: [],
  activity: NO_ACTIVITY,
  send: NO_SEND,
  wordList: null,
};

export function createWalletSlice({ set, get }: SliceContext): WalletSlice {
  const patch = (part: Partial<WalletData>) => set({ wallet: { ...get().wallet, ...part } });
  const statusAsks = asks();
  const balanceAsks = asks();
  const contactAsks = asks();
  const activityAsks = asks();
  const previewAsks = asks();
  const sendAsks = asks();
  const networkAsks = asks();
  let previewTimer: ReturnType<typeof setTimeout> | undefined;
  const patchSend = (part: Partial<WalletSend>) => patch({ send: { ...get().wallet.send, ...part } });
  let wordListAsk: Promise<void> | null = null;
  const done = () => {};

  return {
    wallet: EMPTY_WALLET,

    walletStatus: () => invoke("cmd_wallet_status"),
    reloadWalletStatus() {
      const newest = statusAsks.next();
      invoke("cmd_wallet_status").then(
        (status) => newest() && patch({ status }),
        () => newest() && patch({ status: FALLBACK_STATUS }),
      );
    },
    closeWalletStatus() {
      statusAsks.drop();
      patch({ status: null });
    },

    walletNetworks: () => invoke("cmd_wallet_networks"),
    loadWalletNetworks() {
      const newest = networkAsks.next();
      invoke("cmd_wallet_networks").then((networks) => newest() && patch({ networks }), done);
    },
    setWalletNetwork: (key) => invoke("cmd_wallet_set_network", { key }).then(done),

    async loadWalletBalances() {
      const newest = balanceAsks.next();
      patch({ balances: { ...get().wallet.balances, loading: true, failed: false } });
      try {
        const value = await invoke("cmd_wallet_balances");
        if (newest()) patch({ balances: { value, loading: false, failed: false } });
      } catch {
        if (newest()) patch({ balances: { ...get().wallet.balances, loading: false, failed: true } });
      }
    },
    forgetWalletBalances() {
      balanceAsks.drop();
      patch({ balances: NO_BALANCES });
    },

    loadWalletContacts() {
      const newest = contactAsks.next();
      invoke("cmd_wallet_contacts").then(
        (contacts) => newest() && patch({ contacts }),
        () => newest() && patch({ contacts: [] }),
      );
    },
    forgetWalletContacts() {
      contactAsks.drop();
      patch({ contacts: [] });
    },
    async addWalletContact(name, address) {
      await invoke("cmd_wallet_contact_add", { name, address });
      get().loadWalletContacts();
    },
    removeWalletContact: (id) => invoke("cmd_wallet_contact_remove", { id }).then(() => get().loadWalletContacts(), done),

    loadWalletActivity() {
      const newest = activityAsks.next();
      patch({ activity: { ...get().wallet.activity, loading: true, error: null } });
      invoke("cmd_wallet_activity").then(
        (items) => newest() && patch({ activity: { items, loading: false, error: null } }),
        (e: unknown) => newest() && patch({ activity: { ...get().wallet.activity, loading: false, error: shownError(e) } }),
      );
    },
    forgetWalletActivity() {
      activityAsks.drop();
      patch({ activity: NO_ACTIVITY });
    },
    setWalletExplorerKey: (key) => invoke("cmd_wallet_set_explorer_key", { key }).then(done),

    unlockWallet: (password) => invoke("cmd_wallet_unlock", { password }).then(done),
    lockWallet: () => invoke("cmd_wallet_lock").then(done),
    createWallet: (args) => invoke("cmd_wallet_create", args),
    importWalletPhrase: (args) => invoke("cmd_wallet_import_mnemonic", args).then(done),
    importWalletKey: (args) => invoke("cmd_wallet_import_private_key", args).then(done),
    setActiveWallet: (id) => invoke("cmd_wallet_set_active", { id }).then(done),
    renameWallet: (id, name) => invoke("cmd_wallet_rename", { id, name }).then(done),
    removeWallet: (id) => invoke("cmd_wallet_remove", { id }).then(done),
    setWalletAutoLock: (minutes) => invoke("cmd_wallet_set_auto_lock", { minutes }).then(done),
    revealWalletKey: (id, password) => invoke("cmd_wallet_reveal_private_key", { id, password }),

    previewWalletFee(transfer) {
      clearTimeout(previewTimer);
      const current = previewAsks.next();
      if (transfer === null) {
        patchSend({ estimate: null, estimating: false });
        return;
      }
      patchSend({ estimating: true });
      previewTimer = setTimeout(() => {
        invoke("cmd_wallet_estimate_fee", transfer).then(
          (estimate) => current() && patchSend({ estimate, estimating: false }),
          () => current() && patchSend({ estimate: null, estimating: false }),
        );
      }, FEE_PREVIEW_DELAY_MS);
    },
    async sendWalletTransfer(transfer, after) {
      const current = sendAsks.next();
      patchSend({ sending: true, error: null, sentHash: null, maybeSent: null });
      const gone = async (part: Partial<WalletSend>) => {
        patchSend({ ...part, estimate: null });
        after.sent();
        await get().loadWalletBalances();
        if (current()) after.reload();
      };
      try {
        const sentHash = await invoke("cmd_wallet_send", transfer);
        if (current()) await gone({ sentHash });
      } catch (e) {
        if (!current()) return;
        const maybeSent = maybeSentOf(e);
        if (maybeSent) await gone({ maybeSent });
        else patchSend({ error: shownError(e) });
      } finally {
        if (current()) patchSend({ sending: false });
      }
    },
    forgetWalletSend() {
      clearTimeout(previewTimer);
      previewAsks.drop();
      sendAsks.drop();
      patch({ send: NO_SEND });
    },
    walletQr: (data) => invoke("cmd_wallet_qr", { data }),
    loadWalletWordList() {
      if (get().wallet.wordList) return Promise.resolve();
      wordListAsk ??= invoke("cmd_wallet_wordlist").then(
        (words) => {
          wordListAsk = null;
          patch({ wordList: { words, set: new Set(words) } });
        },
        () => {
          wordListAsk = null;
        },
      );
      return wordListAsk;
    },

    walletBackupFormat: () => invoke("cmd_wallet_backup_format"),
    exportWalletBackup: (password) => invoke("cmd_wallet_export_backup", { password }),
    importWalletBackup: (args) => invoke("cmd_wallet_import_backup", args),
  };
}
