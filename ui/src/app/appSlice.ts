// The program itself: its build information and the mini window.
import { invoke, type AppInfo } from "../bridge";

export interface AppSlice {
  appInfo(): Promise<AppInfo>;
  /** Opens the mini window, or closes it when it is open. */
  toggleMini(): Promise<void>;
}

export function createAppSlice(): AppSlice {
  return {
    appInfo: () => invoke("cmd_app_info"),
    async toggleMini() {
      await invoke("cmd_toggle_mini");
    },
  };
}
