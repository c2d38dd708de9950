// The title bar: product name, workspace switch, library search, the wallet chip and settings.
// The bar is a window drag region; every control sits in a part excluded from it. The wallet chip
// is the one part that gives way when the bar is short of width.
import { GearSixIcon, MagnifyingGlassIcon, MusicNotesIcon, WalletIcon } from "@phosphor-icons/react";
import { useTranslation } from "../i18n";
import { useAppStore } from "../store/appStore";
import type { PlayerView, Workspace } from "../app/views";
import { WalletChip } from "../wallet/WalletChip";

export function TitleBar(props: {
  workspace: Workspace;
  onWorkspace: (workspace: Workspace) => void;
  onNavigate: (view: PlayerView) => void;
}) {
  const { t } = useTranslation();
  return (
    <header className="titlebar titlebar-drag">
      <div className="titlebar__brand">
        <span className="titlebar__name">VevoZodid</span>
        <span className="titlebar__beta" title="Beta — not the final release. Testnet only.">
          BETA
        </span>
      </div>
      <WorkspaceSwitch workspace={props.workspace} onWorkspace={props.onWorkspace} />
      {props.workspace === "player" && <LibrarySearchBox onNavigate={props.onNavigate} />}
      <div className="titlebar__spacer" />
      {props.workspace === "wallet" && <WalletChip />}
      <div className="titlebar__group titlebar-no-drag">
        <button type="button" className="titlebar__icon-button" title="Settings"
          aria-label={t("settings.title")}
          onClick={() => props.onNavigate("settings")}>
          <GearSixIcon size={16} weight="duotone" />
        </button>
        <span className="titlebar__monogram" aria-hidden="true">
          V
        </span>
      </div>
    </header>
  );
}

function WorkspaceSwitch(props: { workspace: Workspace; onWorkspace: (workspace: Workspace) => void }) {
  const { t } = useTranslation();
  const option = (id: Workspace, Icon: typeof MusicNotesIcon, label: string) => (
    <button
      type="button"
      className={props.workspace === id ? "switch__option switch__option--active" : "switch__option"}
      aria-pressed={props.workspace === id}
      data-workspace={id}
      onClick={() => props.onWorkspace(id)}
    >
      <Icon size={14} weight="duotone" />
      {label}
    </button>
  );
  return (
    <div className="switch titlebar-no-drag">
      {option("player", MusicNotesIcon, t("nav.player"))}
      {option("wallet", WalletIcon, t("nav.wallet"))}
    </div>
  );
}

function LibrarySearchBox(props: { onNavigate: (view: PlayerView) => void }) {
  const { t } = useTranslation();
  const value = useAppStore((s) => s.librarySearch);
  const setLibrarySearch = useAppStore((s) => s.setLibrarySearch);
  return (
    <label className="search titlebar-no-drag">
      <MagnifyingGlassIcon size={14} weight="duotone" className="search__icon" />
      <input
        className="search__input"
        type="text"
        value={value}
        placeholder="Search library, artists, tracks…"
        aria-label={t("a11y.search")}
        spellCheck={false}
        onChange={(event) => {
          const text = event.target.value;
          setLibrarySearch(text);
          if (text.trim() !== "") props.onNavigate("files");
        }}
      />
    </label>
  );
}
