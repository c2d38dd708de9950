// The wallet's back-end calls. The workspace's status, the networks, the active wallet's balances,
// the contacts and the activity live here with the actions that fetch them; every other wallet
// command is an action that answers its promise. A fetch drops answers older than the newest one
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
  /** The recovery-phrase word list once it has arrived; kept for the rest of the run. */
  wordList: WordList | null;
}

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

  estimateWalletFee(args: { to: string; amount: string; asset: string }): Promise<FeeEstimate>;
  /** Sends a transfer; the answer is its hash. */
  sendWalletTransfer(args: { to: string; amount: string; asset: string }): Promise<string>;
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

export const EMPTY_WALLET: WalletData = {
  status: null,
  networks: [],
  balances: NO_BALANCES,
  contacts: [],
  activity: NO_ACTIVITY,
  wordList: null,
};

/** Numbers the asks of one fetch; an answer counts only while its ask is the newest. */
function asks() {
  let newest = 0;
  return {
    next(): () => boolean {
      const ask = ++newest;
      return () => ask === newest;
    },
    drop() {
      newest++;
    },
  };
}

export function createWalletSlice({ set, get }: SliceContext): WalletSlice {
  const patch = (part: Partial<WalletData>) => set({ wallet: { ...get().wallet, ...part } });
  const statusAsks = asks();
  const balanceAsks = asks();
  const contactAsks = asks();
  const activityAsks = asks();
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
      invoke("cmd_wallet_networks").then((networks) => patch({ networks }), done);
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

    estimateWalletFee: (args) => invoke("cmd_wallet_estimate_fee", args),
    sendWalletTransfer: (args) => invoke("cmd_wallet_send", args),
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
