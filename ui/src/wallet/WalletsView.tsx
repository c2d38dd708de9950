// The wallets section: every wallet with use, rename, reveal and remove; adding a wallet; the
// auto-lock delay; locking the vault. Every change is followed by `reload`.
import { KeyIcon, LockIcon, PencilSimpleIcon, PlusIcon, TimerIcon, TrashIcon } from "@phosphor-icons/react";
import { useEffect, useRef, useState } from "react";
import type { WalletInfo } from "../bridge";
import { useTranslation } from "../i18n";
import { shortAddress } from "./address";
import { AddWalletDialog } from "./AddWalletDialog";
import { Card, IconButton, SectionPage } from "./parts";
import { RevealKeyDialog } from "./RevealKeyDialog";
import type { WalletViewProps } from "./status";
import { appStore } from "../store/appStore";

export const AUTO_LOCK_CHOICES = [0, 1, 5, 15, 30, 60] as const;

const store = () => appStore.getState();

/** Runs a command and reloads after it; a failure shows nothing and changes nothing. */
function thenReload(call: Promise<unknown>, reload: () => void): void {
  call.then(reload, () => {});
}

export function WalletsView(props: WalletViewProps) {
  const { t } = useTranslation();
  const [adding, setAdding] = useState(false);
  const [revealing, setRevealing] = useState<WalletInfo | null>(null);
  const { wallets } = props.status;
  // After a wallet was added: the ids there were before, until the new wallet's row shows and
  // takes the focus (the dialog that had it is gone).
  const [before, setBefore] = useState<ReadonlySet<string> | null>(null);
  useEffect(() => {
    if (!before) return;
    const added = wallets.find((w) => !before.has(w.id));
    if (!added) return;
    setBefore(null);
    document
      .querySelector<HTMLElement>(`.wl-wallet[data-wallet="${CSS.escape(added.id)}"] .wl-wallet__name-block`)
      ?.focus();
  }, [wallets, before]);
  return (
    <SectionPage titleKey="wallet.wallets">
      <div className="wl-row wl-row--spread">
        <span className="wl-muted">{t("w.walletCount", { n: wallets.length })}</span>
        <button type="button" className="wl-btn-secondary" onClick={() => setAdding(true)}>
          <PlusIcon size={14} />
          {t("w.addWallet")}
        </button>
      </div>
      <div className="wl-list">
        {wallets.map((w) => (
          <WalletRow
            key={w.id}
            wallet={w}
            removable={wallets.length > 1}
            reload={props.reload}
            onReveal={() => setRevealing(w)}
          />
        ))}
      </div>
      <AutoLockCard minutes={props.status.auto_lock_minutes} reload={props.reload} />
      <button
        type="button"
        className="wl-btn-secondary wl-self-start"
        onClick={() => thenReload(store().lockWallet(), props.reload)}
      >
        <LockIcon size={14} />
        {t("w.lockVault")}
      </button>
      {adding && (
        <AddWalletDialog
          onClose={() => setAdding(false)}
          onAdded={() => {
            setBefore(new Set(wallets.map((w) => w.id)));
            setAdding(false);
            props.reload();
          }}
        />
      )}
      {revealing && <RevealKeyDialog wallet={revealing} onClose={() => setRevealing(null)} />}
    </SectionPage>
  );
}

function WalletRow(props: { wallet: WalletInfo; removable: boolean; reload: () => void; onReveal: () => void }) {
  const { t } = useTranslation();
  const { wallet } = props;
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState("");
  const [armed, setArmed] = useState(false);
  // Set while a rename is on its way or the edit was cancelled, so the field's blur sends nothing more.
  const settled = useRef(false);

  const use = () => thenReload(store().setActiveWallet(wallet.id), props.reload);
  const startEditing = () => {
    settled.current = false;
    setDraft(wallet.name);
    setEditing(true);
  };
  const commit = () => {
    if (settled.current) return;
    settled.current = true;
    store().renameWallet(wallet.id, draft).then(
      () => {
        setEditing(false);
        props.reload();
      },
      () => {
        settled.current = false;
      },
    );
  };
  const cancel = () => {
    settled.current = true;
    setEditing(false);
  };

  return (
    <div className="wl-wallet" data-active={wallet.active || undefined} data-wallet={wallet.id}>
      {editing ? (
        <input
          className="wl-field wl-wallet__rename"
          aria-label={t("a11y.rename")}
          autoFocus
          value={draft}
          onChange={(e) => setDraft(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") commit();
            else if (e.key === "Escape") cancel();
          }}
          onBlur={commit}
        />
      ) : (
        <button type="button" className="wl-wallet__name-block" onClick={() => !wallet.active && use()}>
          <span className="wl-wallet__name">{wallet.name}</span>
          <span className="wl-wallet__address">{shortAddress(wallet.address)}</span>
        </button>
      )}
      <div className="wl-wallet__actions">
        {!wallet.active && !editing && (
          <button type="button" className="wl-btn-secondary wl-btn-small" onClick={use}>
            {t("w.use")}
          </button>
        )}
        <IconButton label="Rename" name={t("a11y.rename")} onClick={startEditing}>
          <PencilSimpleIcon size={16} />
        </IconButton>
        <IconButton label={t("w.revealKey")} onClick={props.onReveal}>
          <KeyIcon size={16} />
        </IconButton>
        {props.removable &&
          (armed ? (
            <button
              type="button"
              className="wl-confirm-remove"
              onClick={() => thenReload(store().removeWallet(wallet.id), props.reload)}
            >
              {t("w.remove")}
            </button>
          ) : (
            <IconButton danger label={t("w.remove")} onClick={() => setArmed(true)}>
              <TrashIcon size={16} />
            </IconButton>
          ))}
      </div>
    </div>
  );
}

function AutoLockCard(props: { minutes: number; reload: () => void }) {
  const { t } = useTranslation();
  return (
    <Card className="wl-autolock">
      <div className="wl-card__head">
        <TimerIcon size={18} />
        <h2 className="wl-card__title wl-card__title--small">{t("w.security")}</h2>
      </div>
      <div className="wl-row wl-row--spread">
        <div>
          <div className="wl-autolock__label">{t("w.autoLock")}</div>
          <div className="wl-note-small">{t("w.autoLockHint")}</div>
        </div>
        <select
          className="wl-select"
          aria-label={t("w.autoLock")}
          value={props.minutes}
          onChange={(e) =>
            thenReload(store().setWalletAutoLock(Number(e.target.value)), props.reload)
          }
        >
          {AUTO_LOCK_CHOICES.map((m) => (
            <option key={m} value={m}>
              {m === 0 ? t("w.autoLockNever") : t("w.minutesN", { n: m })}
            </option>
          ))}
        </select>
      </div>
    </Card>
  );
}
