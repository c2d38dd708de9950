// Adds a wallet to an unlocked vault: created or imported under the vault password the back end
// holds. A new phrase is shown once inside the dialog; closing it drops the phrase and the typed
// key or words.
import { useState } from "react";
import { useTranslation } from "../i18n";
import { useCommand } from "../lib/useCommand";
import { ErrorText, WalletDialog, enterSubmits } from "./parts";
import { PhraseBackup } from "./PhraseBackup";
import { shownError } from "./status";
import { WalletFieldsEditor, addWallet, submitLabelKey, useWalletFields, walletFieldsReady } from "./walletForm";

export function AddWalletDialog(props: { onClose: () => void; onAdded: () => void }) {
  const { t } = useTranslation();
  const { fields, change } = useWalletFields();
  const { busy, error, setError, run } = useCommand(shownError);
  const [phrase, setPhrase] = useState<string | null>(null);

  const submit = () =>
    run(async (current) => {
      const created = await addWallet(fields);
      if (!current()) return;
      if (created) setPhrase(created.mnemonic);
      else props.onAdded();
    });

  return (
    <WalletDialog onClose={props.onClose} className="wl-dialog--add" label={t("w.addWallet")}>
      {phrase !== null ? (
        <PhraseBackup phrase={phrase} onDone={props.onAdded} />
      ) : (
        <div className="wl-stack">
          <h2 className="wl-dialog__title">{t("w.addWallet")}</h2>
          <WalletFieldsEditor fields={fields} change={change} namePlaceholder="w.namePh2"
            onModeChange={() => setError(null)}
            onEnter={enterSubmits(walletFieldsReady(fields) && !busy, () => void submit())}
          />
          <ErrorText text={error} />
          <div className="wl-row wl-row--end">
            <button type="button" className="wl-btn-secondary" onClick={props.onClose}>
              {t("common.cancel")}
            </button>
            <button
              type="button"
              className="wl-btn-primary"
              disabled={busy || !walletFieldsReady(fields)}
              onClick={() => void submit()}
            >
              {t(submitLabelKey(fields.mode, busy))}
            </button>
          </div>
        </div>
      )}
    </WalletDialog>
  );
}
