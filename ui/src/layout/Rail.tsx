// The navigation rail of both workspaces: 60 px wide, widening over the main area while the
// pointer is on it, so the current view never re-lays out.
import type { Icon } from "@phosphor-icons/react";
import {
  ArrowDownIcon,
  ArrowUpIcon,
  AddressBookIcon,
  ArrowsClockwiseIcon,
  BookmarksIcon,
  ClockCounterClockwiseIcon,
  CoinsIcon,
  FolderOpenIcon,
  HeartIcon,
  InfoIcon,
  MusicNoteIcon,
  PlaylistIcon,
  RadioIcon,
  ShieldCheckIcon,
  SlidersHorizontalIcon,
  TextAaIcon,
  WalletIcon,
} from "@phosphor-icons/react";
import { useTranslation } from "../i18n";
import { PLAYER_VIEWS, WALLET_SECTIONS, type PlayerView, type RailView, type WalletSection } from "../app/views";

interface RailItem<Id extends string> {
  id: Id;
  icon: Icon;
}

function Rail<Id extends string>(props: {
  label: string;
  items: readonly RailItem<Id>[];
  active: string;
  labelPrefix: string;
  onChange: (id: Id) => void;
}) {
  const { t } = useTranslation();
  return (
    <nav className="rail" aria-label={t(props.label)}>
      {props.items.map(({ id, icon: IconComponent }) => {
        const active = id === props.active;
        return (
          <button
            key={id}
            type="button"
            className={active ? "rail__item rail__item--active" : "rail__item"}
            aria-current={active ? "page" : undefined}
            data-view={id}
            onClick={() => props.onChange(id)}
          >
            <IconComponent size={20} weight="duotone" className="rail__icon" />
            <span className="rail__label">{t(props.labelPrefix + id)}</span>
          </button>
        );
      })}
    </nav>
  );
}

const PLAYER_ICONS: Record<RailView, Icon> = {
  nowplaying: MusicNoteIcon,
  library: BookmarksIcon,
  files: FolderOpenIcon,
  convert: ArrowsClockwiseIcon,
  radio: RadioIcon,
  liked: HeartIcon,
  playlists: PlaylistIcon,
  lyrics: TextAaIcon,
  equaliser: SlidersHorizontalIcon,
  about: InfoIcon,
};

const PLAYER_ITEMS = PLAYER_VIEWS.map((id) => ({ id, icon: PLAYER_ICONS[id] }));

export function Sidebar(props: { active: PlayerView; onChange: (view: RailView) => void }) {
  return <Rail label="nav.player" items={PLAYER_ITEMS} active={props.active} labelPrefix="sidebar." onChange={props.onChange} />;
}

const WALLET_ICONS: Record<WalletSection, Icon> = {
  overview: CoinsIcon,
  wallets: WalletIcon,
  send: ArrowUpIcon,
  receive: ArrowDownIcon,
  activity: ClockCounterClockwiseIcon,
  contacts: AddressBookIcon,
  backup: ShieldCheckIcon,
};

const WALLET_ITEMS = WALLET_SECTIONS.map((id) => ({ id, icon: WALLET_ICONS[id] }));

export function WalletSidebar(props: { active: WalletSection; onChange: (section: WalletSection) => void }) {
  return <Rail label="nav.wallet" items={WALLET_ITEMS} active={props.active} labelPrefix="wallet." onChange={props.onChange} />;
}
