// The title bar's chip in the wallet workspace: the active wallet while the vault is unlocked.
// It asks the back end every 3 seconds, so it disappears soon after the vault auto-locks.
import { WalletIcon } from "@phosphor-icons/react";
import { useState } from "react";
import type { WalletStatus } from "../bridge";
import { useWhileShown } from "../lib/useWhileShown";
import { appStore } from "../store/appStore";
import { shortAddress } from "./address";
import { activeWallet } from "./status";
import "./wallet-chip.css";

const CHIP_POLL_MS = 3000;

export function WalletChip() {
  const [status, setStatus] = useState<WalletStatus | null>(null);
  // A failed request leaves the chip as it was.
  useWhileShown(appStore.getState().walletStatus, setStatus, { everyMs: CHIP_POLL_MS, now: true });
  const wallet = status?.unlocked ? activeWallet(status) : undefined;
  if (!wallet) return null;
  return (
    <span className="wallet-chip titlebar-no-drag" title={wallet.address}>
      <WalletIcon size={14} weight="fill" />
      <strong className="wallet-chip__name">{wallet.name}</strong>
      <span className="wallet-chip__address">{shortAddress(wallet.address)}</span>
    </span>
  );
}
