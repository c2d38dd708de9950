// The equaliser: a preset menu, the live spectrum and eleven sliders (preamp and ten bands). Every
// move goes to the back end at once; the view never reads the engine's gains back.
import { useState, type KeyboardEvent, type PointerEvent } from "react";
import type { EqPreset } from "../bridge";
import { useTranslation } from "../i18n";
import { useWhileShown } from "../lib/useWhileShown";
import { SpectrumDisplay } from "../player/SpectrumDisplay";
import { appStore } from "../store/appStore";
import "./equaliser.css";

export const BAND_LABELS = ["31", "62", "125", "250", "500", "1k", "2k", "4k", "8k", "16k"];
const CUSTOM = "Custom";

const MIN_DB = -12;
const MAX_DB = 12;
const STEP_DB = 0.5;

/** The gain under a pointer at `clientY` on a slider whose track spans `top`..`top + height`. */
export function gainAt(clientY: number, top: number, height: number): number {
  const fraction = height > 0 ? 1 - (clientY - top) / height : 0.5;
  const raw = MIN_DB + Math.min(1, Math.max(0, fraction)) * (MAX_DB - MIN_DB);
  return Math.round(raw / STEP_DB) * STEP_DB;
}

const KEY_STEPS: Record<string, number> = { ArrowUp: 1, ArrowRight: 1, ArrowDown: -1, ArrowLeft: -1, PageUp: 6, PageDown: -6 };

// Our own control rather than a rotated range input: WebKitGTK draws range inputs horizontally
// whatever their writing mode, so a pointer's height would never reach the value.
function VerticalSlider(props: { label: string; name?: string; value: number; kind: "preamp" | "band"; onChange: (v: number) => void }) {
  const { value, onChange } = props;
  const emit = (next: number) => {
    const clamped = Math.min(MAX_DB, Math.max(MIN_DB, next));
    if (clamped !== value) onChange(clamped);
  };
  const fromPointer = (event: PointerEvent<HTMLDivElement>) => {
    const rect = event.currentTarget.getBoundingClientRect();
    emit(gainAt(event.clientY, rect.top, rect.height));
  };
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    let next: number | undefined;
    if (event.key === "Home") next = MIN_DB;
    else if (event.key === "End") next = MAX_DB;
    else if (KEY_STEPS[event.key] !== undefined) next = value + KEY_STEPS[event.key]! * STEP_DB;
    if (next === undefined) return;
    event.preventDefault();
    emit(next);
  };
  const fraction = (value - MIN_DB) / (MAX_DB - MIN_DB);
  const zero = -MIN_DB / (MAX_DB - MIN_DB);
  return (
    <div className={`eq-slider eq-slider--${props.kind}`}>
      <div
        className="eq-slider__track"
        role="slider"
        tabIndex={0}
        aria-label={props.name ?? props.label}
        aria-orientation="vertical"
        aria-valuemin={MIN_DB}
        aria-valuemax={MAX_DB}
        aria-valuenow={value}
        onPointerDown={(event) => {
          if (event.button !== 0) return;
          event.preventDefault();
          event.currentTarget.focus();
          event.currentTarget.setPointerCapture(event.pointerId);
          fromPointer(event);
        }}
        onPointerMove={(event) => {
          if (event.currentTarget.hasPointerCapture(event.pointerId)) fromPointer(event);
        }}
        onKeyDown={onKeyDown}
      >
        <div className="eq-slider__rail" />
        <div
          className="eq-slider__fill"
          style={{ bottom: `${Math.min(fraction, zero) * 100}%`, top: `${(1 - Math.max(fraction, zero)) * 100}%` }}
        />
        <div className="eq-slider__thumb" style={{ bottom: `${fraction * 100}%` }} />
      </div>
      <span className="eq-slider__label">{props.label}</span>
    </div>
  );
}

export function EqualiserView() {
  const { t } = useTranslation();
  const [presets, setPresets] = useState<EqPreset[]>([]);
  const [bands, setBands] = useState<number[]>(() => Array(10).fill(0));
  const [preamp, setPreamp] = useState(0);
  const [selected, setSelected] = useState("Flat");

  const store = appStore.getState();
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
        <select className="eq__menu" aria-label={t("a11y.preset")} value={selected} onChange={(e) => choosePreset(e.target.value)}>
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
        <VerticalSlider label="PRE" name={t("a11y.preamp")} kind="preamp" value={preamp} onChange={movePreamp} />
        <div className="eq__divider" aria-hidden="true" />
        {BAND_LABELS.map((label, i) => (
          <VerticalSlider key={label} label={label} kind="band" value={bands[i] ?? 0} onChange={(v) => moveBand(i, v)} />
        ))}
      </div>
    </section>
  );
}
