// The network button at the top of the wallet pages, with its drop-down list.
import { CaretDownIcon } from "@phosphor-icons/react";
import { useState } from "react";
import { invoke, type Network } from "../bridge";
import { useWhileShown } from "../lib/useWhileShown";

/** The two networks, fetched by each view that needs them; a failure leaves the list empty. */
export function useNetworks(): Network[] {
  const [networks, setNetworks] = useState<Network[]>([]);
  useWhileShown(() => invoke("cmd_wallet_networks"), setNetworks);
  return networks;
}

export function NetworkPicker(props: { activeKey: string; reload: () => void }) {
  const networks = useNetworks();
  const [open, setOpen] = useState(false);
  const active = networks.find((n) => n.key === props.activeKey);
  const choose = (key: string) => {
    invoke("cmd_wallet_set_network", { key }).then(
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
