// The vault's status as the wallet views read it, and how they word a failed command.
import type { WalletInfo, WalletStatus } from "../bridge";
import { errorMessage } from "../i18n";

/** What the workspace shows when the status cannot be fetched: the setup form. */
export const FALLBACK_STATUS: WalletStatus = {
  initialized: false,
  unlocked: false,
  active_network: "amoy",
  has_explorer_key: false,
  auto_lock_minutes: 5,
  wallets: [],
};

/** The wallet marked active, else the first one, else none. */
export function activeWallet(status: WalletStatus): WalletInfo | undefined {
  return status.wallets.find((w) => w.active) ?? status.wallets[0];
}

/** What every wallet view is given by the workspace. */
export interface WalletViewProps {
  status: WalletStatus;
  /** Fetches the status again and redraws the workspace from it. */
  reload: () => void;
}

/** The error a wallet view shows for a failed command: its mapped text, nothing for a cancelled dialog. */
export function shownError(error: unknown): string | null {
  const text = errorMessage(error);
  return text === "CANCELLED" ? null : text;
}
