// The wallet workspace's gate: first-run setup, the unlock form, or the chosen section. The status
// is fetched when the workspace opens and again only through `reload`.
import { useCallback, useEffect, useRef, useState } from "react";
import { invoke, type WalletStatus } from "../bridge";
import type { WalletSection } from "../app/views";
import { ActivityView } from "./ActivityView";
import { BackupCard } from "./BackupCard";
import { ContactsView } from "./ContactsView";
import { OverviewView } from "./OverviewView";
import { SectionPage } from "./parts";
import { ReceiveView } from "./ReceiveView";
import { SendView } from "./SendView";
import { SetupForm } from "./SetupForm";
import { FALLBACK_STATUS } from "./status";
import { UnlockForm } from "./UnlockForm";
import { WalletsView } from "./WalletsView";

export function WalletWorkspace(props: { section: WalletSection; onSection: (section: WalletSection) => void }) {
  const [status, setStatus] = useState<WalletStatus | null>(null);
  const asked = useRef(0);

  const reload = useCallback(() => {
    // Only the newest answer counts; none after the workspace has closed.
    const ask = ++asked.current;
    invoke("cmd_wallet_status").then(
      (answer) => ask === asked.current && setStatus(answer),
      () => ask === asked.current && setStatus(FALLBACK_STATUS),
    );
  }, []);
  useEffect(() => {
    reload();
    return () => {
      asked.current++;
    };
  }, [reload]);

  return <div className="wl-workspace">{content(status, props, reload)}</div>;
}

function content(
  status: WalletStatus | null,
  props: { section: WalletSection; onSection: (section: WalletSection) => void },
  reload: () => void,
) {
  if (!status) return <div className="wl-loading">Loading…</div>;
  if (!status.initialized) return <SetupForm reload={reload} />;
  if (!status.unlocked) return <UnlockForm reload={reload} />;
  const view = { status, reload };
  switch (props.section) {
    case "overview":
      return <OverviewView {...view} onSection={props.onSection} />;
    case "wallets":
      return <WalletsView {...view} />;
    case "send":
      return <SendView {...view} />;
    case "receive":
      return <ReceiveView {...view} />;
    case "activity":
      return <ActivityView {...view} />;
    case "contacts":
      return <ContactsView />;
    case "backup":
      return (
        <SectionPage titleKey="wallet.backup">
          <BackupCard onRestored={reload} />
        </SectionPage>
      );
  }
}
