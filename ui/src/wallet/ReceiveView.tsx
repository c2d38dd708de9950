// The receive section: the active wallet's address as a QR code and as text.
import { Card, SectionPage } from "./parts";
import { NetworkPicker } from "./NetworkPicker";
import { ReceivePanel } from "./Receive";
import { activeWallet, type WalletViewProps } from "./status";

export function ReceiveView(props: WalletViewProps) {
  const address = activeWallet(props.status)?.address ?? "";
  return (
    <SectionPage titleKey="wallet.receive">
      <NetworkPicker activeKey={props.status.active_network} reload={props.reload} />
      <Card className="wl-receive wl-receive--page">
        <ReceivePanel address={address} />
      </Card>
    </SectionPage>
  );
}
