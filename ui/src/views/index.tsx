// Which component draws each player view and wallet section.
import type { ReactElement } from "react";
import type { PlayerView, WalletSection } from "../app/views";
import { LyricsPage } from "../lyrics";
import { EqualiserView } from "./EqualiserView";
import { LibraryView } from "./LibraryView";
import { LikedView } from "./LikedView";
import { LocalFilesView } from "./LocalFilesView";
import { NowPlayingView } from "./NowPlayingView";
import { PendingView } from "./PendingView";
import { PlaylistsView } from "./PlaylistsView";
import { RadioView } from "./RadioView";
import { SettingsPage } from "./SettingsPage";

export function PlayerViewContent(props: { view: PlayerView }): ReactElement {
  switch (props.view) {
    case "settings":
      return <SettingsPage />;
    case "lyrics":
      return <LyricsPage />;
    case "nowplaying":
      return <NowPlayingView />;
    case "files":
      return <LocalFilesView />;
    case "equaliser":
      return <EqualiserView />;
    case "library":
      return <LibraryView />;
    case "liked":
      return <LikedView />;
    case "playlists":
      return <PlaylistsView />;
    case "radio":
      return <RadioView />;
    default:
      return <PendingView titleKey={`sidebar.${props.view}`} />;
  }
}

export function WalletContent(props: { section: WalletSection }): ReactElement {
  return <PendingView titleKey={`wallet.${props.section}`} />;
}
