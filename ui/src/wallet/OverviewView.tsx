// The overview section: network, the active wallet with its balances and address, shortcuts.
import { ArrowClockwiseIcon, QrCodeIcon } from "@phosphor-icons/react";
import { useEffect, useState } from "react";
import type { WalletInfo } from "../bridge";
import type { WalletSection } from "../app/views";
import { useTranslation } from "../i18n";
import { walletAmount } from "./amount";
import { NetworkPicker } from "./NetworkPicker";
import { Card, CopyButton, SectionPage } from "./parts";
import { ReceiveDialog } from "./Receive";
import { activeWallet, type WalletViewProps } from "./status";
import { appStore, useAppStore } from "../store/appStore";

export function OverviewView(props: WalletViewProps & { onSection: (section: WalletSection) => void }) {
  const { t } = useTranslation();
  const wallet = activeWallet(props.status);
  return (
    <SectionPage titleKey="wallet.overview">
      <NetworkPicker activeKey={props.status.active_network} reload={props.reload} />
      {wallet && <ActiveWalletCard wallet={wallet} network={props.status.active_network} />}
      <div className="wl-row">
        <button type="button" className="wl-btn-primary" onClick={() => props.onSection("send")}>
          {t("wallet.send")}
        </button>
        <button type="button" className="wl-btn-secondary" onClick={() => props.onSection("receive")}>
          {t("wallet.receive")}
        </button>
        <button type="button" className="wl-btn-secondary" onClick={() => props.onSection("activity")}>
          {t("wallet.activity")}
        </button>
      </div>
    </SectionPage>
  );
}

function ActiveWalletCard(props: { wallet: WalletInfo; network: string }) {
  const { t, lang } = useTranslation();
  const { value: balances, loading, failed } = useAppStore((s) => s.wallet.balances);
  const [refreshes, setRefreshes] = useState(0);
  const [receiving, setReceiving] = useState(false);

  useEffect(() => appStore.getState().forgetWalletBalances, []);
  useEffect(() => void appStore.getState().loadWalletBalances(), [props.wallet.address, props.network, refreshes]);

  const amount = balances ? walletAmount(balances.native, lang) : loading ? "…" : "—";
  return (
    <Card className="wl-active">
      <div className="wl-active__head">
        <span className="wl-badge">{t("w.activeBadge")}</span>
        <span className="wl-active__name">{props.wallet.name}</span>
      </div>
      <div className="wl-balance">
        <span className="wl-balance__native">{amount}</span>
        <span className="wl-balance__symbol">{balances?.native_symbol ?? "POL"}</span>
        {balances?.wexa != null && (
          <span className="wl-balance__token">
            {walletAmount(balances.wexa, lang)} WEXA
          </span>
        )}
        <button
          type="button"
          className="wl-btn-secondary wl-btn-small wl-balance__refresh"
          onClick={() => setRefreshes((n) => n + 1)}
        >
          {loading ? "…" : (
            <>
              <ArrowClockwiseIcon size={14} />
              {t("common.refresh")}
            </>
          )}
        </button>
      </div>
      {failed && <div className="wl-error wl-error--small">{t("w.netError")}</div>}
      <div className="wl-address-row">
        <code className="wl-code">{props.wallet.address}</code>
        <CopyButton text={props.wallet.address} labelKey="common.copy" />
      </div>
      <button type="button" className="wl-btn-secondary wl-self-start" onClick={() => setReceiving(true)}>
        <QrCodeIcon size={14} />
        {t("wallet.receive")}
      </button>
      {receiving && <ReceiveDialog address={props.wallet.address} onClose={() => setReceiving(false)} />}
    </Card>
  );
}
