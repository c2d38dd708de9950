// What every part of the player store is built with: the store's own set and get, so a slice can
// call the actions of the others.
import type { StoreApi } from "zustand/vanilla";
import type { PlayerStoreState } from "./player";

export interface SliceContext {
  set: StoreApi<PlayerStoreState>["setState"];
  get: () => PlayerStoreState;
}
