// Shows one wallet's private key after the vault password is given again. The password and the
// key live only in this dialog's state and are gone when it closes.
import { KeyIcon, WarningIcon } from "@phosphor-icons/react";
import { useState } from "react";
import type { WalletInfo } from "../bridge";
import { useTranslation } from "../i18n";
import { useCommand } from "../lib/useCommand";
import { appStore } from "../store/appStore";
import { CopyButton, ErrorText, SecretField, WalletDialog } from "./parts";
import { shownError } from "./status";

export function RevealKeyDialog(props: { wallet: WalletInfo; onClose: () => void }) {
  const { t } = useTranslation();
  const [password, setPassword] = useState("");
  const [key, setKey] = useState<string | null>(null);
  const { busy, error, run } = useCommand(shownError);

  const reveal = () => {
    if (busy || password === "") return;
    void run(async (current) => {
      const answer = await appStore.getState().revealWalletKey(props.wallet.id, password);
      if (!current()) return;
      setPassword("");
      setKey(answer);
    });
  };

  return (
    <WalletDialog onClose={props.onClose} className="wl-dialog--reveal" label={t("w.revealKey")}>
      <h2 className="wl-dialog__title">
        <KeyIcon size={18} />
        {t("w.revealKey")} — {props.wallet.name}
      </h2>
      <div className="wl-warning">
        <WarningIcon size={16} weight="fill" />
        <span>{t("w.revealKeyWarn")}</span>
      </div>
      {key === null ? (
        <>
          <SecretField
            autoFocus
            placeholder={t("w.vaultPw")}
            value={password}
            onValue={setPassword}
            onKeyDown={(e) => e.key === "Enter" && reveal()}
          />
          <ErrorText text={error} />
          <div className="wl-row wl-row--end">
            <button type="button" className="wl-btn-secondary" onClick={props.onClose}>
              {t("common.cancel")}
            </button>
            <button type="button" className="wl-btn-primary" disabled={busy || password === ""} onClick={() => reveal()}>
              {t(busy ? "common.working" : "w.reveal")}
            </button>
          </div>
        </>
      ) : (
        <>
          <code className="wl-code">0x{key}</code>
          <div className="wl-row wl-row--end">
            <CopyButton text={key} labelKey="w.copyKey" />
            <button type="button" className="wl-btn-primary" onClick={props.onClose}>
              {t("w.hideKey")}
            </button>
          </div>
        </>
      )}
    </WalletDialog>
  );
}
