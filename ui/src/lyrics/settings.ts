// The lyrics panel's settings in local storage, read when a panel mounts and written on every change.
import { readSetting, writeSetting } from "../lib/storage";

export const HIDDEN_KEY = "vevozodid.lyrics.hidden";
export const KARAOKE_KEY = "vevozodid.lyrics.karaoke";
export const VOCAL_REMOVAL_KEY = "vevozodid.karaoke.vocalRemoval";
export const OFFSET_KEY = "vevozodid.lyrics.offsetMs";

export interface LyricsSettings {
  hidden: boolean;
  karaoke: boolean;
  vocalRemoval: boolean;
  offsetMs: number;
}

export function readLyricsSettings(): LyricsSettings {
  const offset = Number.parseInt(readSetting(OFFSET_KEY) ?? "", 10);
  return {
    hidden: readSetting(HIDDEN_KEY) === "1",
    karaoke: readSetting(KARAOKE_KEY) === "1",
    vocalRemoval: readSetting(VOCAL_REMOVAL_KEY) === "1",
    offsetMs: Number.isNaN(offset) ? 0 : offset,
  };
}

export function writeFlag(key: string, on: boolean): void {
  writeSetting(key, on ? "1" : "0");
}

export function writeOffset(offsetMs: number): void {
  writeSetting(OFFSET_KEY, String(offsetMs));
}

/** The offset pill's middle label: null at 0 (the caller shows its translated word), else "+0.5s", "-1.0s". */
export function offsetLabel(offsetMs: number): string | null {
  if (offsetMs === 0) return null;
  return `${offsetMs > 0 ? "+" : ""}${(offsetMs / 1000).toFixed(1)}s`;
}
