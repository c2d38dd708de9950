// DuziVozid containers (.wxk): inspecting one, playing an open one and reading its tags, handing
// a gated one to the unlock dialog, and the encryption key others seal wallet-gated tracks to.
// The demo track the back end offers is a container. Sealing files into containers (one file, open
// or gated to recipients, or a whole folder open) is the back end's; this slice only asks for it.
import { invoke, type ConvertItem, type Recipient, type WxkInfo } from "../bridge";
import { errorText } from "../i18n";
import { hasSavedSession } from "../store/session";
import type { SliceContext } from "../store/slice";
import { containerTrack, withContainerTags } from "../store/track";

/** How the last conversion ended, kept for the Convert view to word in the language shown. */
export type ConvertOutcome =
  | { kind: "savedOpen"; out: string }
  | { kind: "savedGated"; n: number; out: string }
  | { kind: "folderDone"; ok: number; folder: string }
  | { kind: "failed"; error: string };

export interface ContainerSlice {
  /** A gated container waiting for the unlock dialog. */
  pendingWxk: string | null;
  /**
   * The conversion under way and how the last one ended. It outlives the Convert view, so that
   * coming back to the view finds a long conversion still running, or its result.
   */
  conversion: { running: boolean; outcome: ConvertOutcome | null };

  setPendingWxk(path: string | null): void;
  inspectContainer(path: string): Promise<WxkInfo>;
  /** Plays an open container, or hands a gated one to the unlock dialog; true when it plays. */
  openWxkFile(path: string): Promise<boolean>;
  refreshWxkMetadata(path: string, signature?: string | null): Promise<void>;
  /** Opens the demo unless a track was chosen meanwhile, and leaves it paused; true when it did. */
  openDemo(): Promise<boolean>;
  /** The message the user signs to derive the encryption key. */
  encryptionMessage(): Promise<string>;
  derivePubkey(signature: string): Promise<string>;
  /** Plays a gated container with a recipient's signature, then reads its tags in the background. */
  unlockWxk(path: string, signature: string): Promise<void>;

  pickAudioFile(): Promise<string | null>;
  pickConvertFolder(): Promise<string | null>;
  /** Seals `input` beside itself: gated when recipients are given, else open; answers the output path. */
  convertToWxk(input: string, recipients: Recipient[], quality: string): Promise<string>;
  convertFolder(folder: string, quality: string): Promise<ConvertItem[]>;
  setConversionOutcome(outcome: ConvertOutcome | null): void;
  /** Seals one file beside itself (see convertToWxk); nothing starts while a conversion runs. */
  runConversion(input: string, rows: readonly Recipient[], quality: string): Promise<void>;
  /** Asks for a folder and seals every audio file in it, open; nothing starts while one runs. */
  runFolderConversion(quality: string): Promise<void>;
}

/** The input path with its final extension (if any) replaced by ".wxk". */
export function wxkOutputPath(input: string): string {
  return input.replace(/\.[^./\\]+$/, "") + ".wxk";
}

/** The recipient rows that are sent: those with a key that is not blank, exactly as typed. */
export function usedRecipients(rows: readonly Recipient[]): Recipient[] {
  return rows.filter((row) => row.pubkey.trim() !== "");
}

export function createContainerSlice({ set, get }: SliceContext): ContainerSlice {
  return {
    pendingWxk: null,
    conversion: { running: false, outcome: null },

    setPendingWxk: (pendingWxk) => set({ pendingWxk }),

    inspectContainer: (path) => invoke("cmd_inspect_wxk", { path }),

    async openWxkFile(path) {
      let info;
      try {
        info = await get().inspectContainer(path);
      } catch (error) {
        console.error("inspect .wxk failed", errorText(error));
        return false;
      }
      if (!info.open) {
        // Reached as the current track (the queue moved on to it), nothing of it plays until it is
        // unlocked: the bar shows it paused, and what played before stops.
        if (get().track?.id === path) get().setPlaying(false);
        get().setPendingWxk(path);
        return false;
      }
      try {
        await invoke("cmd_play_wxk", { path });
        await get().setTrack(containerTrack(path));
        set({ isPlaying: true });
        await get().refreshWxkMetadata(path);
        return true;
      } catch (error) {
        console.error("play .wxk failed", errorText(error));
        return false;
      }
    },

    async refreshWxkMetadata(path, signature) {
      try {
        const tags = await invoke("cmd_wxk_metadata", { path, signature: signature ?? null });
        const current = get().track;
        if (!current || current.id !== path) return; // the user moved on
        await get().setTrack(withContainerTags(current, tags));
        set({ trackLyrics: tags.lyrics ?? null });
      } catch {
        // Tags are a nicety: the track keeps playing under its file name.
      }
    },

    async openDemo() {
      // A page loaded again over a lost one goes on with what the back end plays instead; without
      // a kept session the demo is asked for at once, as before.
      if (hasSavedSession() && (await get().resumeSession())) return false;
      const demo = await invoke("cmd_demo_track");
      if (get().track !== null) return false;
      await get().openWxkFile(demo.path);
      if (get().track?.id !== demo.path) return false;
      get().setPlaying(false);
      return true;
    },

    encryptionMessage: () => invoke("cmd_encryption_message"),
    derivePubkey: (signature) => invoke("cmd_derive_pubkey", { signature }),

    async unlockWxk(path, signature) {
      await invoke("cmd_play_wxk_wallet", { path, signature });
      await get().setTrack(containerTrack(path));
      set({ isPlaying: true });
      void get().refreshWxkMetadata(path, signature);
    },

    pickAudioFile: () => invoke("cmd_pick_audio_file"),
    pickConvertFolder: () => invoke("cmd_pick_folder"),

    convertToWxk(input, recipients, quality) {
      const output = wxkOutputPath(input);
      return recipients.length > 0
        ? invoke("cmd_convert_to_wxk_wallet", { input, output, recipients, quality })
        : invoke("cmd_convert_to_wxk", { input, output, quality });
    },

    convertFolder: (folder, quality) => invoke("cmd_convert_folder", { folder, quality }),

    setConversionOutcome: (outcome) => set({ conversion: { ...get().conversion, outcome } }),

    async runConversion(input, rows, quality) {
      const used = usedRecipients(rows);
      await convertWhileIdle(async () => {
        const out = await get().convertToWxk(input, used, quality);
        return used.length > 0 ? { kind: "savedGated", n: used.length, out } : { kind: "savedOpen", out };
      });
    },

    async runFolderConversion(quality) {
      if (get().conversion.running) return;
      let folder: string | null;
      try {
        folder = await get().pickConvertFolder();
      } catch (error) {
        get().setConversionOutcome({ kind: "failed", error: errorText(error) });
        return;
      }
      if (folder === null) return;
      const chosen = folder;
      await convertWhileIdle(async () => {
        const items = await get().convertFolder(chosen, quality);
        const ok = items.filter((item) => typeof item.output === "string" && item.output !== "").length;
        return { kind: "folderDone", ok, folder: chosen };
      });
    },
  };

  // One conversion at a time: a start while one runs does nothing.
  async function convertWhileIdle(work: () => Promise<ConvertOutcome>) {
    if (get().conversion.running) return;
    set({ conversion: { running: true, outcome: null } });
    let outcome: ConvertOutcome;
    try {
      outcome = await work();
    } catch (error) {
      outcome = { kind: "failed", error: errorText(error) };
    }
    set({ conversion: { running: false, outcome } });
  }
}
