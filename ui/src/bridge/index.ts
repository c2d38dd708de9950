// The one module that talks to the desktop shell. The shell injects `window.__vevozodid` before
// the page's scripts run:
//   invoke(name, args)    → Promise: resolves with the command's JSON value, rejects with the raw
//                           JSON error value (the string "CANCELLED", not an Error object)
//   listen(event, fn)     → Promise of (or directly) a function that ends the subscription;
//                           fn receives the message {event, id, payload} (payload null for the
//                           tray events)
//   onDragDrop(fn)        → same, fn receives {type: "enter" | "over" | "leave" | "drop", paths}
//   startDragging()       → starts moving the window from a drag region (optional)
//   toggleMaximize()      → the drag region's double click (optional)
// Views and stores call the typed wrappers below and never touch the shell object themselves.
// Drag regions (".titlebar-drag", with ".titlebar-no-drag" parts inside) are the shell's alone:
// its own script moves the window from them, and maximises on a double click where the window
// may be resized.
import type * as T from "./types";

export type * from "./types";

type None = Record<string, never>;

/** Every command of the back end: its argument object and its answer. */
export interface Commands {
  cmd_app_info: [None, T.AppInfo];
  cmd_auth_required: [None, boolean];
  cmd_toggle_mini: [None, null];
  cmd_list_presets: [None, T.EqPreset[]];
  cmd_stop: [None, null];
  cmd_pause: [None, null];
  cmd_resume: [None, null];
  cmd_play_file: [{ path: string }, null];
  cmd_play_stream: [{ url: string; trackId: string; authBearer: string | null }, null];
  cmd_get_state: [None, T.PlayerState];
  cmd_set_volume: [{ volume: number }, null];
  cmd_set_preamp: [{ preampDb: number }, null];
  cmd_set_eq_band: [{ band: number; gainDb: number }, null];
  cmd_apply_preset: [{ presetName: string }, null];
  cmd_get_spectrum: [None, number[]];
  cmd_seek_seconds: [{ seconds: number }, null];
  cmd_set_vocal_removal: [{ enabled: boolean }, boolean];
  cmd_pick_folder: [None, string | null];
  cmd_scan_folder: [{ folder: string }, T.LibraryTrack[]];
  cmd_read_metadata: [{ path: string }, T.TrackMetadata];
  cmd_load_lyrics: [{ trackPathOrId: string }, T.LyricsDoc | null];
  cmd_save_lyrics_lrc: [{ trackPath: string; lrc: string }, string];
  cmd_fetch_synced_lyrics: [
    { title: string; artist: string; album: string | null; durationSeconds: number },
    T.LyricsText,
  ];
  cmd_encryption_message: [None, string];
  cmd_derive_pubkey: [{ signature: string }, string];
  cmd_demo_track: [None, T.DemoTrack];
  cmd_play_wxk: [{ path: string }, null];
  cmd_play_wxk_wallet: [{ path: string; signature: string }, null];
  cmd_inspect_wxk: [{ path: string }, T.WxkInfo];
  cmd_wxk_metadata: [{ path: string; signature: string | null }, T.TrackMetadata];
  cmd_convert_to_wxk: [{ input: string; output: string; quality: string | null }, string];
  cmd_convert_to_wxk_wallet: [
    { input: string; output: string; recipients: T.Recipient[]; quality: string | null },
    string,
  ];
  cmd_convert_folder: [{ folder: string; quality: string | null }, T.ConvertItem[]];
  cmd_export_clip: [{ input: string; startSec: number; endSec: number; output: string }, string];
  cmd_pick_audio_file: [None, string | null];
  cmd_pick_clip_output: [{ suggested: string }, string | null];
  cmd_logout: [None, null];
  cmd_current_jwt: [None, string | null];
  cmd_start_pair: [None, T.PairStart];
  cmd_authenticate: [{ pairingCode: string }, T.AuthStatus];
  cmd_random_radio: [{ genres: string[]; excludeExplicit: boolean }, T.StreamingTrack[]];
  cmd_track_stream_url: [{ trackId: string }, string];
  cmd_wallet_qr: [{ data: string }, string];
  cmd_wallet_backup_format: [None, T.BackupFormat];
  cmd_wallet_wordlist: [None, string[]];
  cmd_wallet_networks: [None, T.Network[]];
  cmd_wallet_status: [None, T.WalletStatus];
  cmd_wallet_unlock: [{ password: string }, T.WalletStatus];
  cmd_wallet_lock: [None, null];
  cmd_wallet_create: [{ name: string; password?: string | null }, T.CreatedWallet];
  cmd_wallet_import_mnemonic: [{ name: string; phrase: string; password?: string | null }, string];
  cmd_wallet_import_private_key: [{ name: string; privateKey: string; password?: string | null }, string];
  cmd_wallet_rename: [{ id: string; name: string }, null];
  cmd_wallet_remove: [{ id: string }, null];
  cmd_wallet_set_active: [{ id: string }, null];
  cmd_wallet_set_network: [{ key: string }, null];
  cmd_wallet_set_explorer_key: [{ key: string }, null];
  cmd_wallet_set_auto_lock: [{ minutes: number }, null];
  cmd_wallet_reveal_private_key: [{ id: string; password: string }, string];
  cmd_wallet_balances: [None, T.Balances];
  cmd_wallet_estimate_fee: [{ to: string; amount: string; asset: string }, T.FeeEstimate];
  cmd_wallet_send: [{ to: string; amount: string; asset: string }, string];
  cmd_wallet_activity: [None, T.ActivityItem[]];
  cmd_wallet_contacts: [None, T.Contact[]];
  cmd_wallet_contact_add: [{ name: string; address: string }, null];
  cmd_wallet_contact_remove: [{ id: string }, null];
  cmd_wallet_export_backup: [{ password: string }, string | null];
  cmd_wallet_import_backup: [{ backupPassword: string; vaultPassword?: string | null }, number];
}

export type CommandName = keyof Commands;
export type ArgsOf<C extends CommandName> = Commands[C][0];
export type ResultOf<C extends CommandName> = Commands[C][1];

export type TrayEvent = "tray:play" | "tray:pause" | "tray:next" | "tray:prev" | "tray:radio" | "tray:mini";

export interface DragDropEvent {
  type: "enter" | "over" | "leave" | "drop";
  paths?: string[];
}

type Unlisten = () => void;

/** What the shell hands a listener for each event. */
export interface EventMessage {
  event: string;
  id: number;
  payload: unknown;
}

/** The object the shell injects. */
export interface ShellBridge {
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (message: EventMessage) => void): Promise<Unlisten> | Unlisten;
  onDragDrop?(handler: (event: DragDropEvent) => void): Promise<Unlisten> | Unlisten;
  startDragging?(): unknown;
  toggleMaximize?(): unknown;
}

declare global {
  interface Window {
    __vevozodid?: ShellBridge;
  }
}

function shell(): ShellBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__vevozodid;
}

/** Calls a command; a failure rejects with the back end's raw error value. */
export function invoke<C extends CommandName>(
  name: C,
  ...args: ArgsOf<C> extends None ? [] : [ArgsOf<C>]
): Promise<ResultOf<C>> {
  const bridge = shell();
  if (!bridge) return Promise.reject(`Command ${name} not found`);
  try {
    return bridge.invoke(name, (args[0] ?? {}) as Record<string, unknown>) as Promise<ResultOf<C>>;
  } catch (error) {
    return Promise.reject(error);
  }
}

/**
 * Subscribes for as long as the returned function is not called. The shell's subscription is made
 * asynchronously; ending it before it is made ends it as soon as it exists.
 */
function subscription(start: (() => Promise<Unlisten> | Unlisten) | undefined): Unlisten {
  if (!start) return () => {};
  let ended = false;
  let stop: Unlisten | undefined;
  Promise.resolve()
    .then(start)
    .then(
      (fn) => {
        if (ended) fn();
        else stop = fn;
      },
      (error: unknown) => console.error("subscription failed", error),
    );
  return () => {
    ended = true;
    stop?.();
    stop = undefined;
  };
}

/** Listens to a named back-end event (the tray's "tray:*" events); the handler gets its payload. */
export function listen(event: TrayEvent | (string & {}), handler: (payload: unknown) => void): Unlisten {
  const bridge = shell();
  return subscription(bridge && (() => bridge.listen(event, (message) => handler(message?.payload ?? null))));
}

/** The main web view's drag-and-drop notifications; a drop carries absolute paths. */
export function onDragDrop(handler: (event: DragDropEvent) => void): Unlisten {
  const bridge = shell();
  return subscription(bridge?.onDragDrop && (() => bridge.onDragDrop!(handler)));
}

/** Opens an outside page in the user's browser, without a referrer. */
export function openExternal(url: string): void {
  window.open(url, "_blank", "noopener,noreferrer");
}
