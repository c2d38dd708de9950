// First run: create or import the first wallet with a new vault password, or restore a backup.
// Passwords, the typed key and words, and a new phrase live only here and go when the form goes.
import { ShieldWarningIcon } from "@phosphor-icons/react";
import { useState } from "react";
import { useTranslation } from "../i18n";
import { useCommand } from "../lib/useCommand";
import { appStore } from "../store/appStore";
import { Card, ErrorText, SecretField, enterSubmits, newPasswordOk, passwordsDiffer } from "./parts";
import { PhraseBackup } from "./PhraseBackup";
import { shownError } from "./status";
import { WalletFieldsEditor, addWallet, submitLabelKey, useWalletFields, walletFieldsReady } from "./walletForm";

export function SetupForm(props: { reload: () => void }) {
  const { t } = useTranslation();
  const { fields, change } = useWalletFields();
  const [password, setPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const { busy, error, setError, run } = useCommand(shownError);
  const [phrase, setPhrase] = useState<string | null>(null);
  const [restoring, setRestoring] = useState(false);

  if (phrase !== null) return <PhraseBackup phrase={phrase} onDone={props.reload} />;
  if (restoring) return <FirstRunRestore reload={props.reload} onBack={() => setRestoring(false)} />;

  const valid = newPasswordOk(password, confirmation) && walletFieldsReady(fields);
  const submit = () =>
    run(async (current) => {
      const created = await addWallet(fields, password);
      if (!current()) return;
      if (created) setPhrase(created.mnemonic);
      else props.reload();
    });
  const onEnter = enterSubmits(valid && !busy, () => void submit());

  return (
    <Card className="wl-setup">
      <WalletFieldsEditor fields={fields} change={change} namePlaceholder="w.namePh"
        onModeChange={() => setError(null)}
        onEnter={onEnter}
      />
      <SecretField placeholder={t("w.vaultPwPh")} value={password} onValue={setPassword} onKeyDown={onEnter} />
      <SecretField placeholder={t("w.confirmPwPh")} value={confirmation} onValue={setConfirmation} onKeyDown={onEnter} />
      {passwordsDiffer(password, confirmation) && <ErrorText small text={t("w.pwMismatch")} />}
      <div className="wl-note">
        <ShieldWarningIcon size={16} />
        <span>{t("w.vaultPwNote")}</span>
      </div>
      <ErrorText text={error} />
      <button type="button" className="wl-btn-primary" disabled={busy || !valid} onClick={() => void submit()}>
        {t(submitLabelKey(fields.mode, busy))}
      </button>
      <button type="button" className="wl-btn-text" onClick={() => setRestoring(true)}>
        {t("w.haveBackupCta")}
      </button>
    </Card>
  );
}

function FirstRunRestore(props: { reload: () => void; onBack: () => void }) {
  const { t } = useTranslation();
  const [backupPassword, setBackupPassword] = useState("");
  const [vaultPassword, setVaultPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const { busy, error, setError, run } = useCommand(shownError);

  const valid = backupPassword !== "" && newPasswordOk(vaultPassword, confirmation);
  const restore = () =>
    run(async (current) => {
      const added = await appStore.getState().importWalletBackup({ backupPassword, vaultPassword });
      if (!current()) return;
      if (added > 0) props.reload();
      else setError(t("w.restoreEmpty"));
    });
  const onEnter = enterSubmits(valid && !busy, () => void restore());

  return (
    <Card className="wl-setup">
      <div className="wl-card__head">
        <ShieldWarningIcon size={20} />
        <h2 className="wl-card__title">{t("w.restoreTitle")}</h2>
      </div>
      <p className="wl-muted">{t("w.restoreFirstNote")}</p>
      <SecretField
        autoFocus
        placeholder={t("w.backupFilePwPh")}
        value={backupPassword}
        onValue={setBackupPassword}
        onKeyDown={onEnter}
      />
      <SecretField placeholder={t("w.newVaultPwPh")} value={vaultPassword} onValue={setVaultPassword} onKeyDown={onEnter} />
      <SecretField placeholder={t("w.confirmPwPh")} value={confirmation} onValue={setConfirmation} onKeyDown={onEnter} />
      {passwordsDiffer(vaultPassword, confirmation) && <ErrorText small text={t("w.pwMismatch")} />}
      <ErrorText text={error} />
      <div className="wl-row">
        <button type="button" className="wl-btn-primary" disabled={busy || !valid} onClick={() => void restore()}>
          {t(busy ? "w.restoring" : "w.chooseRestore")}
        </button>
        <button type="button" className="wl-btn-secondary" onClick={props.onBack}>
          {t("common.back")}
        </button>
      </div>
    </Card>
  );
}
