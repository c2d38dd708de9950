// Which component draws each player view and wallet section.
import type { ReactElement } from "react";
import type { PlayerView, WalletSection } from "../app/views";
import { LyricsPage } from "../lyrics";
import { ConvertView } from "./ConvertView";
import { EqualiserView } from "./EqualiserView";
import { LocalFilesView } from "./LocalFilesView";
import { NowPlayingView } from "./NowPlayingView";
import { PendingView } from "./PendingView";
import { PlayerInfoPage } from "./PlayerInfoPage";
import { SettingsPage } from "./SettingsPage";
import { WalletWorkspace } from "../wallet/WalletWorkspace";

export function PlayerViewContent(props: { view: PlayerView }): ReactElement {
  switch (props.view) {
    case "settings":
      return <SettingsPage />;
    case "about":
      return <PlayerInfoPage />;
    case "lyrics":
      return <LyricsPage />;
    case "nowplaying":
      return <NowPlayingView />;
    case "files":
      return <LocalFilesView />;
    case "equaliser":
      return <EqualiserView />;
    case "convert":
      return <ConvertView />;
    default:
      return <PendingView titleKey={`sidebar.${props.view}`} />;
  }
}

export function WalletContent(props: {
  section: WalletSection;
  onSection: (section: WalletSection) => void;
}): ReactElement {
  return <WalletWorkspace section={props.section} onSection={props.onSection} />;
}
