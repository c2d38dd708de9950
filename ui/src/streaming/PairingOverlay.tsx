// Signs this installation in by device pairing: shows a code from the service, polls it every 2 s
// until the user has entered it on the service's page, and asks for a new code 1.5 s after one
// expires. Errors show as the back end's own text; only "New code" clears one, so "code expired"
// stays above the fresh code that follows it.
import { ArrowsClockwiseIcon, LinkIcon } from "@phosphor-icons/react";
import { useEffect, useRef, useState } from "react";
import { useAsks } from "../lib/asks";
import { useModalFocus } from "../lib/useModalFocus";
import { openExternal } from "../bridge";
import { errorText, translate, useTranslation } from "../i18n";
import { appStore } from "../store/appStore";
import { groupedCode, PAIRING_PAGE } from "./catalogue";
import "./pairing.css";

export const POLL_MS = 2000;
export const RENEW_MS = 1500;
const NO_CODE = "————-————";

export function PairingOverlay(props: { onPaired: () => void }) {
  const { t } = useTranslation();
  const [code, setCode] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [request, setRequest] = useState(0);
  const paired = useRef(props.onPaired);
  paired.current = props.onPaired;
  const renewal = useRef<ReturnType<typeof setTimeout>>(undefined);
  // A code asked for by an earlier request, or a status of a code that has gone, is dropped.
  const codeAsks = useAsks();
  const statusAsks = useAsks();
  // Nothing behind it works until the pairing is done: it holds the focus, with no Escape.
  const layer = useRef<HTMLDivElement>(null);
  useModalFocus(layer, true, { level: 55 });

  useEffect(() => {
    const current = codeAsks.next();
    appStore
      .getState()
      .startPair()
      .then(
        (fresh) => current() && setCode(fresh),
        (failure: unknown) => current() && setError(errorText(failure)),
      );
    return codeAsks.drop;
  }, [request]);

  useEffect(() => {
    if (code === null) return;
    const current = statusAsks.next();  // one for every poll of this code
    const poll = setInterval(() => {
      appStore
        .getState()
        .pairStatus(code)
        .then(
          (answer) => {
            if (!current()) return;
            if (answer.status === "paired") paired.current();
            else if (answer.status === "expired") {
              statusAsks.drop();
              setError(translate("pair.codeExpired"));
              setCode(null);
              renewal.current = setTimeout(() => setRequest((n) => n + 1), RENEW_MS);
            }
          },
          (failure: unknown) => current() && setError(errorText(failure)),
        );
    }, POLL_MS);
    return () => {
      statusAsks.drop();
      clearInterval(poll);
    };
  }, [code]);

  useEffect(() => () => clearTimeout(renewal.current), []);

  const newCode = () => {
    clearTimeout(renewal.current);
    setCode(null);
    setError(null);
    setRequest((n) => n + 1);
  };

  return (
    <div ref={layer} tabIndex={-1} className="pairing" role="dialog" aria-modal="true" aria-label={t("pair.title")}>
      <div className="pairing__column">
        <div className="pairing__eyebrow">{t("pair.eyebrow")}</div>
        <h1 className="pairing__title">{t("pair.title")}</h1>
        <p className="pairing__body">
          {t("pair.bodyBefore")} <span className="pairing__page">{PAIRING_PAGE}</span> {t("pair.bodyAfter")}
        </p>
        <div className="pairing__code">{code !== null ? groupedCode(code) : NO_CODE}</div>
        <div className="pairing__buttons">
          <button type="button" className="pairing__open" onClick={() => openExternal(`https://${PAIRING_PAGE}`)}>
            <LinkIcon size={14} weight="bold" />
            {t("pair.openBrowser")}
          </button>
          <button type="button" className="pairing__new" onClick={newCode}>
            <ArrowsClockwiseIcon size={14} weight="bold" />
            {t("pair.newCode")}
          </button>
        </div>
        {error !== null && <p className="pairing__error">{error}</p>}
      </div>
    </div>
  );
}
