// DuziVozid containers (.wxk): inspecting one, playing an open one and reading its tags, handing
// a gated one to the unlock dialog, and the encryption key others seal wallet-gated tracks to.
// The demo track the back end offers is a container. Sealing files into containers (one file, open
// or gated to recipients, or a whole folder open) is the back end's; this slice only asks for it.
import { invoke, type ConvertItem, type Recipient, type WxkInfo } from "../bridge";
import { errorText } from "../i18n";
import type { SliceContext } from "../store/slice";
import { containerTrack, withContainerTags } from "../store/track";

export interface ContainerSlice {
  /** A gated container waiting for the unlock dialog. */
  pendingWxk: string | null;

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
  };
}
