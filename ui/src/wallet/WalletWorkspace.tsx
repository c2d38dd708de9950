// The wallet workspace's gate: first-run setup, the unlock form, or the chosen section. The status
// is fetched when the workspace opens and again only through `reload`.
import { useEffect } from "react";
import type { WalletStatus } from "../bridge";
import type { WalletSection } from "../app/views";
import { ActivityView } from "./ActivityView";
import { BackupCard } from "./BackupCard";
import { ContactsView } from "./ContactsView";
import { OverviewView } from "./OverviewView";
import { SectionPage } from "./parts";
import { ReceiveView } from "./ReceiveView";
import { SendView } from "./SendView";
import { SetupForm } from "./SetupForm";
import { UnlockForm } from "./UnlockForm";
import { WalletsView } from "./WalletsView";
import { appStore, useAppStore } from "../store/appStore";

export function WalletWorkspace(props: { section: WalletSection; onSection: (section: WalletSection) => void }) {
  const status = useAppStore((s) => s.wallet.status);
  const reload = appStore.getState().reloadWalletStatus;
  useEffect(() => {
    const { reloadWalletStatus, closeWalletStatus } = appStore.getState();
    reloadWalletStatus();
    return closeWalletStatus;
  }, []);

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
