// Identifiers of the two workspaces, the player views (in rail order) and the wallet sections.
export type Workspace = "player" | "wallet";

export const PLAYER_VIEWS = [
  "nowplaying",
  "library",
  "files",
  "convert",
  "radio",
  "liked",
  "playlists",
  "lyrics",
  "equaliser",
  "about",
] as const;

export type RailView = (typeof PLAYER_VIEWS)[number];
/** "settings" is reached from the title bar's gear only and has no rail entry. */
export type PlayerView = RailView | "settings";

export const WALLET_SECTIONS = ["overview", "wallets", "send", "receive", "activity", "contacts", "backup"] as const;
export type WalletSection = (typeof WALLET_SECTIONS)[number];

export type SignIn = "loading" | "ok" | "needs-pair";
