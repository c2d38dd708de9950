// Player Info: the build's version, profile, platform and engine, and the built-in test network
// the wallet runs on. Its fixed texts are not translated.
import { useState } from "react";
import type { AppInfo, Network } from "../bridge";
import { errorText } from "../i18n";
import { useWhileShown } from "../lib/useWhileShown";
import { appStore } from "../store/appStore";
import "./player-info.css";

/** The name shown before the engine's version: the web view that hosts the pages. */
const ENGINE = "WebKitGTK";

type InfoAnswer = { info: AppInfo } | { error: string };

const askInfo = (): Promise<InfoAnswer> =>
  appStore.getState().appInfo().then(
    (info) => ({ info }),
    (error: unknown) => ({ error: errorText(error) }),
  );

const askTestNetwork = (): Promise<Network | null> =>
  appStore.getState().walletNetworks().then((networks) => networks.find((n) => n.testnet) ?? null);

function InfoRow(props: { label: string; value: string | undefined; small?: boolean }) {
  return (
    <div className="player-info__row">
      <span className="player-info__label">{props.label}</span>
      <span className={props.small ? "player-info__value player-info__value--small" : "player-info__value"}>
        {props.value ?? "…"}
      </span>
    </div>
  );
}

export function PlayerInfoPage() {
  const [answer, setAnswer] = useState<InfoAnswer | null>(null);
  const [testnet, setTestnet] = useState<Network | null>(null);
  useWhileShown(askInfo, setAnswer);
  useWhileShown(askTestNetwork, setTestnet);
  const info = answer && "info" in answer ? answer.info : null;
  const shown = (make: (i: AppInfo) => string) => (info ? make(info) : undefined);

  return (
    <section className="view player-info">
      <header className="view__header">
        <div className="view__eyebrow">Player Info</div>
        <h1 className="view__title player-info__title">
          About VevoZodid <span className="player-info__beta">BETA</span>
        </h1>
      </header>
      <div className="player-info__notice">
        <div className="player-info__notice-title">Beta — not a final release</div>
        <p className="player-info__notice-text">
          This build is for testing. The wallet runs on a <strong>test network</strong> — tokens here have no real
          value. Don’t use a wallet that holds mainnet funds.
        </p>
      </div>
      {answer && "error" in answer && (
        <p className="player-info__error">Could not load player info: {answer.error}</p>
      )}
      <div className="player-info__rows">
        <InfoRow label="Version" value={shown((i) => `v${i.app_version} (beta)`)} />
        <InfoRow label="Build" value={shown((i) => i.build_profile)} />
        <InfoRow label="Platform" value={shown((i) => `${i.platform} · ${i.arch}`)} />
        <InfoRow label="Engine" value={shown((i) => `${ENGINE} ${i.shell_version}`)} />
      </div>
      {testnet && (
        <>
          <h2 className="player-info__section-title">Testnet deployment</h2>
          <div className="player-info__rows">
            <InfoRow label="Network" value={`${testnet.name} (testnet)`} />
            <InfoRow label="Chain ID" value={String(testnet.chain_id)} />
            <InfoRow label="Native token" value={testnet.native_symbol} />
            <InfoRow label="WexaToken" value={testnet.wexa_token ?? "—"} small />
            <InfoRow label="RPC" value={testnet.rpc} small />
            <InfoRow label="Explorer" value={testnet.explorer} small />
          </div>
        </>
      )}
      <footer className="player-info__footer">VevoZodid for Linux · a beta build for testing, on a test network only.</footer>
    </section>
  );
}
