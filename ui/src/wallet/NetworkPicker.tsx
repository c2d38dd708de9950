// The network button at the top of the wallet pages, with its drop-down list.
import { CaretDownIcon } from "@phosphor-icons/react";
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import type { Network } from "../bridge";
import { useTranslation } from "../i18n";
import { appStore, useAppStore } from "../store/appStore";

/** The two networks, fetched again by each view that needs them; a failure keeps the list there is. */
export function useNetworks(): Network[] {
  useEffect(() => appStore.getState().loadWalletNetworks(), []);
  return useAppStore((s) => s.wallet.networks);
}

/** The option a key moves to among `count` options from `at`, or null for a key that does not move. */
export function optionAfterKey(key: string, at: number, count: number): number | null {
  if (count === 0) return null;
  switch (key) {
    case "ArrowDown":
      return (at + 1) % count;
    case "ArrowUp":
      return (at - 1 + count) % count;
    case "Home":
      return 0;
    case "End":
      return count - 1;
    default:
      return null;
  }
}

export function NetworkPicker(props: { activeKey: string; reload: () => void }) {
  const { t } = useTranslation();
  const networks = useNetworks();
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const active = networks.find((n) => n.key === props.activeKey);
  const options = () => [...(root.current?.querySelectorAll<HTMLElement>("[role=option]") ?? [])];

  const close = (giveBack: boolean) => {
    setOpen(false);
    if (giveBack) button.current?.focus();
  };
  const choose = (key: string) => {
    appStore.getState().setWalletNetwork(key).then(
      () => {
        close(root.current?.contains(document.activeElement) ?? false);
        props.reload();
      },
      () => {},
    );
  };

  // Opened, the list takes the focus on the chosen network, as a drop-down does.
  useEffect(() => {
    if (!open) return;
    const all = options();
    (all.find((o) => o.getAttribute("aria-selected") === "true") ?? all[0])?.focus();
  }, [open]);

  // A press anywhere outside closes the list.
  useEffect(() => {
    if (!open) return;
    const onDown = (event: PointerEvent) => {
      if (event.target instanceof Node && !root.current?.contains(event.target)) setOpen(false);
    };
    document.addEventListener("pointerdown", onDown);
    return () => document.removeEventListener("pointerdown", onDown);
  }, [open]);

  const onListKey = (event: KeyboardEvent<HTMLUListElement>) => {
    if (event.key === "Escape") {
      // The list is the one to close, not a layer under it.
      event.preventDefault();
      event.stopPropagation();
      close(true);
      return;
    }
    if (event.key === "Tab") {
      setOpen(false);
      return;
    }
    const all = options();
    const at = all.findIndex((o) => o === document.activeElement);
    const next = optionAfterKey(event.key, at < 0 ? 0 : at, all.length);
    if (next === null) return;
    event.preventDefault();
    all[next]?.focus();
  };

  return (
    <div className="wl-network" ref={root}>
      <button
        type="button"
        ref={button}
        className="wl-btn-secondary wl-network__button"
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        onKeyDown={(event) => {
          if (event.key === "ArrowDown" && !open) {
            event.preventDefault();
            setOpen(true);
          }
        }}
      >
        <span className={active?.testnet ? "wl-network__dot wl-network__dot--test" : "wl-network__dot"} />
        {active ? active.name : props.activeKey}
        {active?.testnet && " (testnet)"}
        <CaretDownIcon size={12} />
      </button>
      {open && (
        <ul className="wl-network__list" role="listbox" aria-label={t("a11y.network")} onKeyDown={onListKey}>
          {networks.map((n) => (
            <li key={n.key}>
              <button
                type="button"
                role="option"
                aria-selected={n.key === props.activeKey}
                className="wl-network__option"
                onClick={() => choose(n.key)}
              >
                {n.name}
                {n.testnet && " · testnet"}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
