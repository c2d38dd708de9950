// The equaliser's commands. The view keeps the shown gains itself: the engine's are never read back.
import { invoke, type EqPreset } from "../bridge";

export interface EqualiserSlice {
  listPresets(): Promise<EqPreset[]>;
  applyPreset(name: string): void;
  setEqBand(band: number, gainDb: number): void;
  setPreamp(preampDb: number): void;
}

export function createEqualiserSlice(): EqualiserSlice {
  return {
    listPresets: () => invoke("cmd_list_presets"),
    applyPreset(presetName) {
      invoke("cmd_apply_preset", { presetName }).catch(() => {});
    },
    setEqBand(band, gainDb) {
      invoke("cmd_set_eq_band", { band, gainDb }).catch(() => {});
    },
    setPreamp(preampDb) {
      invoke("cmd_set_preamp", { preampDb }).catch(() => {});
    },
  };
}
