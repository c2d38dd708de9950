// The main page's one store, put together from its slices: transport and queue, the collection,
// the local library, containers and the A–B clip.
import { useStore } from "zustand";
import { createStore, type StoreApi } from "zustand/vanilla";
import { createClipSlice, type ClipSlice } from "../clip/clipSlice";
import { createContainerSlice, type ContainerSlice } from "../containers/containerSlice";
import { createCollectionSlice, type CollectionSlice } from "./collection";
import { createLibrarySlice, type LibrarySlice } from "./library";
import { createTransportSlice, type TransportSlice } from "./transport";

export type { Palette } from "./palette";
export type { Playlist } from "./collection";
export type { Repeat } from "./transport";
export { fileStem, isWxkPath, type Track } from "./track";
export { isCurrentLiked } from "./collection";

export type PlayerStoreState = TransportSlice &
  CollectionSlice &
  LibrarySlice &
  ContainerSlice &
  ClipSlice;
export type PlayerStore = StoreApi<PlayerStoreState>;

export interface PlayerStoreOptions {
  /** Uniform [0, 1) source for shuffle; tests pass a scripted one. */
  random?: () => number;
}

export function createPlayerStore(options: PlayerStoreOptions = {}): PlayerStore {
  return createStore<PlayerStoreState>()((set, get) => {
    const context = { set, get };
    return {
      ...createTransportSlice(context, options.random ?? Math.random),
      ...createCollectionSlice(context),
      ...createLibrarySlice(context),
      ...createContainerSlice(context),
      ...createClipSlice(context),
    };
  });
}

/** The store of the main page, created when its script loads. */
export const playerStore: PlayerStore = createPlayerStore();

export function usePlayer<U>(selector: (state: PlayerStoreState) => U): U {
  return useStore(playerStore, selector);
}
