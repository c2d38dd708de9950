// The vault is set up but locked: its password opens it. The typed password lives only here.
import { LockIcon } from "@phosphor-icons/react";
import { useState } from "react";
import { useTranslation } from "../i18n";
import { useCommand } from "../lib/useCommand";
import { appStore } from "../store/appStore";
import { Card, ErrorText, SecretField } from "./parts";
import { shownError } from "./status";

export function UnlockForm(props: { reload: () => void }) {
  const { t } = useTranslation();
  const [password, setPassword] = useState("");
  const { busy, error, run } = useCommand(shownError);

  const unlock = () => {
    if (busy || password === "") return;
    void run(async (current) => {
      await appStore.getState().unlockWallet(password);
      if (current()) props.reload();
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
