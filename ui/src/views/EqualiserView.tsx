// The equaliser: a preset menu, the live spectrum and eleven sliders (preamp and ten bands). Every
// move goes to the back end at once; the view never reads the engine's gains back.
import { useState } from "react";
import type { EqPreset } from "../bridge";
import { useTranslation } from "../i18n";
import { useWhileShown } from "../lib/useWhileShown";
import { SpectrumDisplay } from "../player/SpectrumDisplay";
import { playerStore } from "../store/player";
import "./equaliser.css";

export const BAND_LABELS = ["31", "62", "125", "250", "500", "1k", "2k", "4k", "8k", "16k"];
const CUSTOM = "Custom";

function VerticalSlider(props: { label: string; value: number; kind: "preamp" | "band"; onChange: (v: number) => void }) {
  return (
    <label className={`eq-slider eq-slider--${props.kind}`}>
      <input
        type="range"
        className="eq-slider__input"
        min={-12}
        max={12}
        step={0.5}
        value={props.value}
        aria-label={props.label}
        onChange={(e) => props.onChange(Number(e.target.value))}
      />
      <span className="eq-slider__label">{props.label}</span>
    </label>
  );
}

export function EqualiserView() {
  const { t } = useTranslation();
  const [presets, setPresets] = useState<EqPreset[]>([]);
  const [bands, setBands] = useState<number[]>(() => Array(10).fill(0));
  const [preamp, setPreamp] = useState(0);
  const [selected, setSelected] = useState("Flat");

  const store = playerStore.getState();
  useWhileShown(store.listPresets, setPresets);

  const choosePreset = (name: string) => {
    setSelected(name);
    const preset = presets.find((p) => p.name === name);
    if (!preset) return;
    setBands([...preset.bands_db]);
    store.applyPreset(name);
  };
  const moveBand = (band: number, gainDb: number) => {
    setBands((old) => old.map((g, i) => (i === band ? gainDb : g)));
    setSelected(CUSTOM);
    store.setEqBand(band, gainDb);
  };
  const movePreamp = (preampDb: number) => {
    setPreamp(preampDb);
    store.setPreamp(preampDb);
  };

  return (
    <section className="view equaliser">
      <header className="eq__header">
        <div>
          <div className="view__eyebrow">{t("eq.eyebrow")}</div>
          <h1 className="view__title">{t("sidebar.equaliser")}</h1>
        </div>
        <select className="eq__menu" aria-label="preset" value={selected} onChange={(e) => choosePreset(e.target.value)}>
          {selected === CUSTOM && <option value={CUSTOM}>{t("eq.custom")}</option>}
          {presets.map((p) => (
            <option key={p.name} value={p.name}>
              {p.name}
            </option>
          ))}
        </select>
      </header>
      <div className="eq__spectrum">
        <SpectrumDisplay height={110} />
      </div>
      <div className="eq__sliders">
        <div className="eq__zero" aria-hidden="true" />
        <VerticalSlider label="PRE" kind="preamp" value={preamp} onChange={movePreamp} />
        <div className="eq__divider" aria-hidden="true" />
        {BAND_LABELS.map((label, i) => (
          <VerticalSlider key={label} label={label} kind="band" value={bands[i] ?? 0} onChange={(v) => moveBand(i, v)} />
        ))}
      </div>
    </section>
  );
}
