// DuziVozid containers (.wxk): playing an open one and reading its tags, and handing a gated one
// to the unlock dialog.
import { invoke } from "../bridge";
import { errorText } from "../i18n";
import type { SliceContext } from "../store/slice";
import { containerTrack, withContainerTags } from "../store/track";

export interface ContainerSlice {
  /** A gated container waiting for the unlock dialog. */
  pendingWxk: string | null;

  setPendingWxk(path: string | null): void;
  /** Plays an open container, or hands a gated one to the unlock dialog. */
  openWxkFile(path: string): Promise<void>;
  refreshWxkMetadata(path: string, signature?: string | null): Promise<void>;
}

export function createContainerSlice({ set, get }: SliceContext): ContainerSlice {
  return {
    pendingWxk: null,

    setPendingWxk: (pendingWxk) => set({ pendingWxk }),

    async openWxkFile(path) {
      let info;
      try {
        info = await invoke("cmd_inspect_wxk", { path });
      } catch (error) {
        console.error("inspect .wxk failed", errorText(error));
        return;
      }
      if (!info.open) {
        get().setPendingWxk(path);
        return;
      }
      try {
        await invoke("cmd_play_wxk", { path });
        await get().setTrack(containerTrack(path));
        set({ isPlaying: true });
        await get().refreshWxkMetadata(path);
      } catch (error) {
        console.error("play .wxk failed", errorText(error));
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
  };
}
