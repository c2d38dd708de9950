// The wallet's commands the player page uses so far: the vault's status for the title bar's chip.
import { invoke, type WalletStatus } from "../bridge";

export interface WalletSlice {
  walletStatus(): Promise<WalletStatus>;
}

export function createWalletSlice(): WalletSlice {
  return {
    walletStatus: () => invoke("cmd_wallet_status"),
  };
}
