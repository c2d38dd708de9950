// The search field above a list: a magnifier, the text, and (when given) how many rows it shows.
import { MagnifyingGlassIcon } from "@phosphor-icons/react";
import "./filter.css";

export function FilterField(props: {
  value: string;
  placeholder: string;
  onChange: (value: string) => void;
  count?: number;
}) {
  return (
    <label className="filter">
      <MagnifyingGlassIcon size={14} weight="duotone" className="filter__icon" />
      <input
        className="filter__input"
        type="text"
        value={props.value}
        placeholder={props.placeholder}
        spellCheck={false}
        onChange={(e) => props.onChange(e.target.value)}
      />
      {props.count !== undefined && <span className="filter__count">{props.count}</span>}
    </label>
  );
}
