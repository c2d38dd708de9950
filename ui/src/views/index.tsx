// Which component draws each player view and wallet section.
import type { ReactElement } from "react";
import type { PlayerView, WalletSection } from "../app/views";
import { LyricsPage } from "../lyrics";
import { PendingView } from "./PendingView";
import { SettingsPage } from "./SettingsPage";

export function PlayerViewContent(props: { view: PlayerView }): ReactElement {
  switch (props.view) {
    case "settings":
      return <SettingsPage />;
    case "lyrics":
      return <LyricsPage />;
    default:
      return <PendingView titleKey={`sidebar.${props.view}`} />;
  }
}

export function WalletContent(props: { section: WalletSection }): ReactElement {
  return <PendingView titleKey={`wallet.${props.section}`} />;
}
