// A bar the pointer and the keyboard both set: a focusable slider role over a rail whose fill shows
// the value. The element is the 16 px hit area; the rail inside it is what is drawn.
import type { CSSProperties, KeyboardEvent, MouseEvent } from "react";
import { barFraction } from "../lib/format";

/** A fraction for a CSS custom property: the stylesheet turns it into a width. */
export function fractionStyle(name: string, value: number): CSSProperties {
  return { [name]: String(Math.min(1, Math.max(0, value))) } as CSSProperties;
}

/**
 * The value a bar's key press moves to, or null for a key it does not use: the arrows step by
 * `step`, Home and End go to the ends, and the result stays inside 0..max.
 */
export function barKeyValue(key: string, value: number, max: number, step: (value: number, direction: 1 | -1) => number): number | null {
  let next: number;
  if (key === "ArrowRight" || key === "ArrowUp") next = step(value, 1);
  else if (key === "ArrowLeft" || key === "ArrowDown") next = step(value, -1);
  else if (key === "Home") next = 0;
  else if (key === "End") next = max;
  else return null;
  return Math.min(max, Math.max(0, next));
}

export interface BarSliderProps {
  /** The hit area's class; `part` names the rail and fill (`part__rail`, `part__fill`). */
  className: string;
  part: string;
  label: string;
  /** The value in 0..max; a bar whose max is not above 0 takes neither clicks nor keys. */
  value: number;
  max: number;
  /** The value one arrow press moves to. */
  step: (value: number, direction: 1 | -1) => number;
  onChange: (value: number) => void;
  /** What the slider announces: value and max times `ariaScale`, rounded, and a text if given. */
  ariaScale?: number;
  valueText?: string;
}

export function BarSlider(props: BarSliderProps) {
  const { value, max, onChange } = props;
  const scale = props.ariaScale ?? 1;
  const onClick = (event: MouseEvent<HTMLDivElement>) => {
    if (max <= 0) return;
    const rect = event.currentTarget.getBoundingClientRect();
    onChange(barFraction(event.clientX, rect.left, rect.width) * max);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (max <= 0) return;
    const next = barKeyValue(event.key, value, max, props.step);
    if (next === null) return;
    event.preventDefault();
    onChange(next);
  };
  return (
    <div
      className={props.className}
      role="slider"
      tabIndex={0}
      aria-label={props.label}
      aria-valuemin={0}
      aria-valuemax={Math.round(max * scale)}
      aria-valuenow={Math.round(value * scale)}
      aria-valuetext={props.valueText}
      onClick={onClick}
      onKeyDown={onKeyDown}
    >
      <div className={`${props.part}__rail`}>
        <div className={`${props.part}__fill`} style={fractionStyle("--fraction", max > 0 ? value / max : 0)} />
      </div>
    </div>
  );
}
