// The vault is set up but locked: its password opens it. The typed password lives only here.
import { LockIcon } from "@phosphor-icons/react";
import { useState } from "react";
import { invoke } from "../bridge";
import { useTranslation } from "../i18n";
import { Card, ErrorText, SecretField, useCommand } from "./parts";

export function UnlockForm(props: { reload: () => void }) {
  const { t } = useTranslation();
  const [password, setPassword] = useState("");
  const { busy, error, run, alive } = useCommand();

  const unlock = () => {
    if (busy || password === "") return;
    void run(async () => {
      await invoke("cmd_wallet_unlock", { password });
      if (alive.current) props.reload();
    });
  };

  return (
    <Card className="wl-unlock">
      <div className="wl-card__head">
        <LockIcon size={20} />
        <h2 className="wl-card__title">{t("w.unlockTitle")}</h2>
      </div>
      <SecretField
        autoFocus
        placeholder={t("w.vaultPw")}
        value={password}
        onValue={setPassword}
        onKeyDown={(e) => e.key === "Enter" && unlock()}
      />
      <ErrorText text={error} />
      <button type="button" className="wl-btn-primary" disabled={busy || password === ""} onClick={() => unlock()}>
        {t(busy ? "w.unlocking" : "w.unlock")}
      </button>
    </Card>
  );
}
