// What every slice of the page's store (appStore) is built with: the store's own set and get, so
// a slice can call the actions of the others.
import type { StoreApi } from "zustand/vanilla";
import type { AppStoreState } from "./appStore";

export interface SliceContext {
  set: StoreApi<AppStoreState>["setState"];
  get: () => AppStoreState;
}
