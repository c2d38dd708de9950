// The one showing of a new wallet's recovery phrase. The phrase lives only in this screen's
// props and state; whoever shows it drops it when "done" is pressed or the screen closes.
import { WarningIcon } from "@phosphor-icons/react";
import { useState } from "react";
import { useTranslation } from "../i18n";
import { Card, CopyButton } from "./parts";

export function PhraseBackup(props: { phrase: string; onDone: () => void }) {
  const { t } = useTranslation();
  const [acknowledged, setAcknowledged] = useState(false);
  const words = props.phrase.split(/\s+/).filter((w) => w !== "");
  return (
    <Card className="wl-phrase">
      <div className="wl-card__head">
        <WarningIcon size={20} weight="fill" className="wl-warn-icon" />
        <h2 className="wl-card__title">{t("w.backupTitle")}</h2>
      </div>
      <p className="wl-muted">{t("w.backupDesc", { n: words.length })}</p>
      <ol className="wl-phrase__grid">
        {words.map((word, i) => (
          <li key={i} className="wl-phrase__word">
            <span className="wl-subtle">{i + 1}.</span> <span className="wl-mono">{word}</span>
          </li>
        ))}
      </ol>
      <CopyButton text={props.phrase} labelKey="w.copyPhrase" />
      <label className="wl-check">
        <input type="checkbox" checked={acknowledged} onChange={(e) => setAcknowledged(e.target.checked)} />
        {t("w.backupAck")}
      </label>
      <button type="button" className="wl-btn-primary" disabled={!acknowledged} onClick={props.onDone}>
        {t("common.done")}
      </button>
    </Card>
  );
}
