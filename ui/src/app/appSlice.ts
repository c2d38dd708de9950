// The program itself: its build information, the built-in networks Player Info shows, and the
// mini window.
import { invoke, type AppInfo, type Network } from "../bridge";

export interface AppSlice {
  appInfo(): Promise<AppInfo>;
  walletNetworks(): Promise<Network[]>;
  /** Opens the mini window, or closes it when it is open. */
  toggleMini(): Promise<void>;
}

export function createAppSlice(): AppSlice {
  return {
    appInfo: () => invoke("cmd_app_info"),
    walletNetworks: () => invoke("cmd_wallet_networks"),
    async toggleMini() {
      await invoke("cmd_toggle_mini");
    },
  };
}
