// Which component draws each player view and wallet section.
import type { ReactElement } from "react";
import type { PlayerView, WalletSection } from "../app/views";
import { LyricsPage } from "../lyrics";
import { ConvertView } from "./ConvertView";
import { EqualiserView } from "./EqualiserView";
import { LibraryView } from "./LibraryView";
import { LikedView } from "./LikedView";
import { LocalFilesView } from "./LocalFilesView";
import { NowPlayingView } from "./NowPlayingView";
import { PlayerInfoPage } from "./PlayerInfoPage";
import { PlaylistsView } from "./PlaylistsView";
import { RadioView } from "./RadioView";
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
    case "library":
      return <LibraryView />;
    case "liked":
      return <LikedView />;
    case "playlists":
      return <PlaylistsView />;
    case "radio":
      return <RadioView />;
  }
}

export function WalletContent(props: {
  section: WalletSection;
  onSection: (section: WalletSection) => void;
}): ReactElement {
  return <WalletWorkspace section={props.section} onSection={props.onSection} />;
}
