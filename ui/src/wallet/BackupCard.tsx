// The backup card: seals every wallet into one password-protected file, or restores wallets from
// such a file into the unlocked vault. The back end asks for the file with its own dialogs.
import { ShieldCheckIcon } from "@phosphor-icons/react";
import { useState } from "react";
import type { BackupFormat } from "../bridge";
import { useTranslation } from "../i18n";
import { useWhileShown } from "../lib/useWhileShown";
import { useCommand } from "../lib/useCommand";
import { appStore } from "../store/appStore";
import { Card, ErrorText, SecretField, enterSubmits, newPasswordOk, passwordsDiffer } from "./parts";
import { shownError } from "./status";

const DEFAULT_FORMAT: BackupFormat = { name: "ZoveZada", ext: "zovezada" };

export type BackupMode = "idle" | "backup" | "restore";

export function BackupCard(props: { onRestored: () => void }) {
  const { t } = useTranslation();
  const [format, setFormat] = useState(DEFAULT_FORMAT);
  const [mode, setMode] = useState<BackupMode>("idle");
  const [password, setPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [success, setSuccess] = useState<string | null>(null);
  const { busy, error, setError, run: runCommand } = useCommand(shownError);
  useWhileShown(appStore.getState().walletBackupFormat, setFormat);

  /** Back to idle with both fields empty; a success text stays. */
  const reset = () => {
    setMode("idle");
    setPassword("");
    setConfirmation("");
    setError(null);
  };
  const start = (next: BackupMode) => {
    reset();
    setMode(next);
  };
  const run = (work: (current: () => boolean) => Promise<void>) => {
    setSuccess(null);
    return runCommand(work, reset);
  };
  const exportBackup = () =>
    run(async (current) => {
      const path = await appStore.getState().exportWalletBackup(password);
      if (!current()) return;
      if (path !== null) setSuccess(t("w.backedUpTo", { path }));
      reset();
    });
  const importBackup = () =>
    run(async (current) => {
      const added = await appStore.getState().importWalletBackup({ backupPassword: password });
      if (!current()) return;
      setSuccess(t("w.restoredN", { n: added }));
      reset();
      props.onRestored();
    });

  const ready = !busy && (mode === "backup" ? newPasswordOk(password, confirmation) : password !== "");
  const onEnter = enterSubmits(ready, () => void (mode === "backup" ? exportBackup() : importBackup()));

  return (
    <Card className="wl-backup">
      <div className="wl-card__head">
        <ShieldCheckIcon size={20} className="wl-accent" />
        <h2 className="wl-card__title wl-card__title--small">{t("w.encBackup")}</h2>
        <span className="wl-format">
          {format.name} · .{format.ext}
        </span>
      </div>
      <p className="wl-muted">{t("w.backupCardDesc", { name: format.name })}</p>
      {mode === "idle" && (
        <div className="wl-row">
          <button type="button" className="wl-btn-primary" onClick={() => start("backup")}>
            {t("w.backupNow")}
          </button>
          <button type="button" className="wl-btn-secondary" onClick={() => start("restore")}>
            {t("w.restoreBackup")}
          </button>
        </div>
      )}
      {mode === "backup" && (
        <>
          <SecretField autoFocus placeholder={t("w.backupPwPh")} value={password} onValue={setPassword} onKeyDown={onEnter} />
          <SecretField placeholder={t("w.confirmPwPh")} value={confirmation} onValue={setConfirmation} onKeyDown={onEnter} />
          {passwordsDiffer(password, confirmation) && <ErrorText small text={t("w.pwMismatch")} />}
        </>
      )}
      {mode === "restore" && (
        <SecretField autoFocus placeholder={t("w.backupFilePwPh")} value={password} onValue={setPassword} onKeyDown={onEnter} />
      )}
      {mode !== "idle" && (
        <div className="wl-row">
          <button
            type="button"
            className="wl-btn-primary"
            disabled={!ready}
            onClick={() => void (mode === "backup" ? exportBackup() : importBackup())}
          >
            {t(mode === "backup" ? (busy ? "w.sealing" : "w.chooseSave") : busy ? "w.restoring" : "w.chooseRestore")}
          </button>
          <button type="button" className="wl-btn-secondary" onClick={reset}>
            {t("common.cancel")}
          </button>
        </div>
      )}
      {success && <div className="wl-success wl-break">{success}</div>}
      <ErrorText text={error} />
    </Card>
  );
}
