// The network button at the top of the wallet pages, with its drop-down list.
import { CaretDownIcon } from "@phosphor-icons/react";
import { useEffect, useState } from "react";
import type { Network } from "../bridge";
import { playerStore, usePlayer } from "../store/player";

/** The two networks, fetched again by each view that needs them; a failure keeps the list there is. */
export function useNetworks(): Network[] {
  useEffect(() => playerStore.getState().loadWalletNetworks(), []);
  return usePlayer((s) => s.wallet.networks);
}

export function NetworkPicker(props: { activeKey: string; reload: () => void }) {
  const networks = useNetworks();
  const [open, setOpen] = useState(false);
  const active = networks.find((n) => n.key === props.activeKey);
  const choose = (key: string) => {
    playerStore.getState().setWalletNetwork(key).then(
      () => {
        setOpen(false);
        props.reload();
      },
      () => {},
    );
  };
  return (
    <div className="wl-network">
      <button type="button" className="wl-btn-secondary wl-network__button" onClick={() => setOpen((o) => !o)}>
        <span className={active?.testnet ? "wl-network__dot wl-network__dot--test" : "wl-network__dot"} />
        {active ? active.name : props.activeKey}
        {active?.testnet && " (testnet)"}
        <CaretDownIcon size={12} />
      </button>
      {open && (
        <ul className="wl-network__list" role="listbox">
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
