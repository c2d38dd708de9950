// The main page's one store, put together from its slices: transport and queue, the collection,
// the local library, containers, the A–B clip, lyrics, the equaliser, streaming, the wallet and the
// program itself.
// The slices' actions are the only callers of the back end's commands (the lint's
// no-restricted-imports rule holds every other file to it); views read the store through
// selectors and call those actions.
import { useStore } from "zustand";
import { createStore, type StoreApi } from "zustand/vanilla";
import { createAppSlice, type AppSlice } from "../app/appSlice";
import { createClipSlice, type ClipSlice } from "../clip/clipSlice";
import { createContainerSlice, type ContainerSlice } from "../containers/containerSlice";
import { createLyricsSlice, type LyricsSlice } from "../lyrics/lyricsSlice";
import { createStreamingSlice, type StreamingSlice } from "../streaming/streamingSlice";
import { createWalletSlice, type WalletSlice } from "../wallet/walletSlice";
import { createCollectionSlice, type CollectionSlice } from "./collection";
import { createEqualiserSlice, type EqualiserSlice } from "./equaliser";
import { createLibrarySlice, type LibrarySlice } from "./library";
import { saveSession } from "./session";
import { createTransportSlice, type TransportSlice } from "./transport";

export type { Palette } from "./palette";
export type { Playlist } from "./collection";
export type { Repeat } from "./transport";
export type { Track } from "./track";
export { isCurrentLiked } from "./collection";

export type AppStoreState = TransportSlice &
  CollectionSlice &
  LibrarySlice &
  ContainerSlice &
  ClipSlice &
  LyricsSlice &
  EqualiserSlice &
  StreamingSlice &
  WalletSlice &
  AppSlice;
export type AppStore = StoreApi<AppStoreState>;

export interface AppStoreOptions {
  /** Uniform [0, 1) source for shuffle; tests pass a scripted one. */
  random?: () => number;
}

export function createAppStore(options: AppStoreOptions = {}): AppStore {
  return createStore<AppStoreState>()((set, get) => {
    const context = { set, get };
    return {
      ...createTransportSlice(context, options.random ?? Math.random),
      ...createCollectionSlice(context),
      ...createLibrarySlice(context),
      ...createContainerSlice(context),
      ...createClipSlice(context),
      ...createLyricsSlice(context),
      ...createEqualiserSlice(),
      ...createStreamingSlice(context),
      ...createWalletSlice(context),
      ...createAppSlice(),
    };
  });
}

/** The store of the main page, created when its script loads. */
export const appStore: AppStore = createAppStore();

// The session is kept for a page that replaces this one (transport.ts, resumeSession).
appStore.subscribe((now, before) => {
  if (now.track !== before.track || now.queue !== before.queue || now.queueIndex !== before.queueIndex)
    saveSession(now.track, now.queue, now.queueIndex);
});

export function useAppStore<U>(selector: (state: AppStoreState) => U): U {
  return useStore(appStore, selector);
}
