// The activity section: the active wallet's recent transfers from the block explorer, or, while
// no explorer key is set, the form that sets one.
import { useEffect, useState } from "react";
import { useTranslation } from "../i18n";
import { shortAddress } from "./address";
import { walletAmount } from "./amount";
import { Card, ErrorText, SectionPage } from "./parts";
import type { WalletViewProps } from "./status";
import { appStore, useAppStore } from "../store/appStore";
import { useAsks } from "../lib/asks";
import { useLongWait } from "../lib/useLongWait";

export function ActivityView(props: WalletViewProps) {
  return (
    <SectionPage titleKey="wallet.activity">
      {props.status.has_explorer_key ? <ActivityList /> : <ExplorerKeyForm reload={props.reload} />}
    </SectionPage>
  );
}

function ActivityList() {
  const { t, lang } = useTranslation();
  const { items, loading, error } = useAppStore((s) => s.wallet.activity);
  const [refreshes, setRefreshes] = useState(0);

  useEffect(() => appStore.getState().forgetWalletActivity, []);
  useEffect(() => appStore.getState().loadWalletActivity(), [refreshes]);

  return (
    <>
      <div className="wl-row wl-row--end">
        <button type="button" className="wl-btn-secondary" onClick={() => setRefreshes((n) => n + 1)}>
          {loading ? "…" : t("common.refresh")}
        </button>
      </div>
      <ErrorText text={error} />
      {items.length === 0 && !loading && <p className="wl-muted">{t("w.noTx")}</p>}
      <div className="wl-activity">
        {items.map((item) => {
          const incoming = item.direction === "in";
          return (
            <div key={`${item.hash}|${item.asset}|${item.timestamp}`} className="wl-activity__row" data-direction={item.direction}>
              <span className={incoming ? "wl-activity__dir wl-activity__dir--in" : "wl-activity__dir"}>
                {t(incoming ? "w.received" : "w.sent")}
              </span>
              <span className="wl-activity__party">
                {t(incoming ? "w.fromLabel" : "w.toLabel")} {shortAddress(item.counterparty)}
              </span>
              <span className="wl-activity__amount">
                {incoming ? "+" : "−"}
                {walletAmount(item.amount, lang)} {item.asset}
              </span>
            </div>
          );
        })}
      </div>
    </>
  );
}

function ExplorerKeyForm(props: { reload: () => void }) {
  const { t } = useTranslation();
  const [key, setKey] = useState("");
  // Sealing the key can wait on the desktop's secret store for seconds.
  const [saving, setSaving] = useState(false);
  const showSaving = useLongWait(saving);
  const saves = useAsks();
  const save = () => {
    if (saving) return;
    setSaving(true);
    const current = saves.next();
    appStore.getState().setWalletExplorerKey(key.trim()).then(
      () => {
        if (!current()) return;
        setSaving(false);
        setKey("");
        props.reload();
      },
      () => current() && setSaving(false),
    );
  };
  return (
    <Card className="wl-stack">
      <p className="wl-muted">{t("w.activityKeyDesc")}</p>
      <input
        className="wl-field wl-mono"
        placeholder={t("w.apiKeyPh")}
        value={key}
        spellCheck={false}
        autoComplete="off"
        onChange={(e) => setKey(e.target.value)}
      />
      <button type="button" className="wl-btn-primary wl-self-start" disabled={saving || key.trim() === ""} onClick={save}>
        {t(showSaving ? "common.working" : "w.saveKey")}
      </button>
    </Card>
  );
}
