// Records the back end answers, as they arrive in JSON (snake_case fields, declaration order).

export interface AppInfo {
  app_version: string;
  shell_version: string;
  platform: string;
  arch: string;
  build_profile: string;
}

export interface PlayerState {
  track_id: null;
  source: string;
  position_seconds: number | null;
  duration_seconds: number | null;
  is_playing: boolean;
  volume: number | null;
  eq_bands: (number | null)[];
  preset_name: string;
  finished: boolean;
}

export interface EqPreset {
  name: string;
  bands_db: number[];
}

export interface LibraryTrack {
  path: string;
  title: string;
  artist: string;
  album: string;
  duration_seconds: number | null;
}

export interface TrackMetadata {
  title: string | null;
  artist: string | null;
  album: string | null;
  duration_seconds: number | null;
  artwork_data_url: string | null;
  lyrics: string | null;
}

export interface LyricLine {
  timestamp_ms: number;
  text: string;
}

export interface LyricsDoc {
  lines: LyricLine[];
  source: "EmbeddedId3" | "Sidecar" | "Server" | "Manual";
}

export interface LyricsText {
  synced: string | null;
  plain: string | null;
}

export interface DemoTrack {
  path: string;
  title: string;
  artist: string;
  artwork: string | null;
  duration_seconds: number | null;
  lyrics: string | null;
}

export interface WxkInfo {
  access: string;
  wallet: string | null;
  wallets: string[] | null;
  codec: string;
  chunk_count: number;
  open: boolean;
  envelope: boolean;
}

export interface Recipient {
  wallet: string;
  pubkey: string;
}

export interface ConvertItem {
  input: string;
  output: string | null;
  error: string | null;
}

export interface PairStart {
  code: string;
  expiresAt: string;
}

export interface AuthStatus {
  status: string;
  jwt: string | null;
  user_id: string | null;
  expires_at: number | null;
}

export interface StreamingTrack {
  track_id: string;
  title: string;
  artist: string;
  album: string;
  duration_seconds: number;
  stream_url: string;
  artwork_url: string | null;
  age_rating: string;
}

export interface WalletInfo {
  id: string;
  name: string;
  address: string;
  kind: "mnemonic" | "privkey";
  active: boolean;
}

export interface WalletStatus {
  initialized: boolean;
  unlocked: boolean;
  active_network: string;
  has_explorer_key: boolean;
  auto_lock_minutes: number;
  wallets: WalletInfo[];
}

export interface CreatedWallet {
  id: string;
  address: string;
  mnemonic: string;
}

export interface Balances {
  network: string;
  native_symbol: string;
  native: string;
  wexa: string | null;
}

export interface FeeEstimate {
  native_symbol: string;
  asset_symbol: string;
  gas_limit: string;
  fee_native: string;
  native_balance: string;
  asset_balance: string;
  enough_for_gas: boolean;
  enough_balance: boolean;
}

export interface Network {
  key: string;
  name: string;
  chain_id: number;
  rpc: string;
  explorer: string;
  native_symbol: string;
  wexa_token: string | null;
  testnet: boolean;
}

export interface ActivityItem {
  hash: string;
  direction: "in" | "out";
  counterparty: string;
  asset: string;
  amount: string;
  timestamp: number;
  success: boolean;
}

export interface Contact {
  id: string;
  name: string;
  address: string;
}

export interface BackupFormat {
  name: string;
  ext: string;
}
