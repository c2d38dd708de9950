// Convert: seal one audio file into a .wxk beside it, open or gated to the listed recipients, or a
// whole folder open. The back end does the work; this view gathers the choices and shows the
// outcome, errors as the back end words them.
import { CaretDownIcon, CheckCircleIcon, FileAudioIcon, FolderOpenIcon, PlusIcon, XIcon } from "@phosphor-icons/react";
import { useEffect, useRef, useState } from "react";
import type { Recipient } from "../bridge";
import { usedRecipients, type ConvertOutcome } from "../containers/containerSlice";
import { errorText, useTranslation, type TranslationKey } from "../i18n";
import { useAsks } from "../lib/asks";
import { appStore, useAppStore } from "../store/appStore";
import "./convert.css";

const QUALITIES: readonly { value: string; label: TranslationKey }[] = [
  { value: "original", label: "conv.qOriginal" },
  { value: "320", label: "conv.q320" },
  { value: "192", label: "conv.q192" },
  { value: "128", label: "conv.q128" },
];

const ROW_FIELDS: readonly { field: keyof Recipient; placeholder: TranslationKey }[] = [
  { field: "wallet", placeholder: "conv.walletPh" },
  { field: "pubkey", placeholder: "conv.pubkeyPh" },
];

const lastComponent = (path: string) => path.split(/[/\\]/).pop() ?? path;

/** The words of a conversion's outcome: the success line or the error line. */
function outcomeText(outcome: ConvertOutcome, t: ReturnType<typeof useTranslation>["t"]): string {
  switch (outcome.kind) {
    case "savedOpen":
      return t("conv.savedOpen", { out: outcome.out });
    case "savedGated":
      return t("conv.savedGated", { n: outcome.n, out: outcome.out });
    case "folderDone":
      return t("conv.folderDone", { ok: outcome.ok, folder: outcome.folder });
    case "failed":
      return outcome.error;
  }
}

export function ConvertView() {
  const { t } = useTranslation();
  const [file, setFile] = useState<string | null>(null);
  const [rows, setRows] = useState<Recipient[]>([]);
  const [quality, setQuality] = useState("original");
  // The conversion runs in the store: leaving the view neither stops it nor loses its result.
  const { running: busy, outcome } = useAppStore((s) => s.conversion);
  const picks = useAsks();
  const primary = useRef<HTMLButtonElement>(null);
  const folder = useRef<HTMLButtonElement>(null);
  // A folder conversion, once its folder is chosen, takes the keyboard to its progress.
  useEffect(() => {
    if (busy && document.activeElement === folder.current) primary.current?.focus();
  }, [busy]);

  const used = usedRecipients(rows);
  const gated = used.length > 0;
  const store = () => appStore.getState();

  const chooseFile = () => {
    const current = picks.next();
    store()
      .pickAudioFile()
      .then(
        (path: string | null) => {
          if (path === null || !current()) return;
          setFile(path);
          store().setConversionOutcome(null);
        },
        (e: unknown) => store().setConversionOutcome({ kind: "failed", error: errorText(e) }),
      );
  };

  const editRow = (k: number, field: keyof Recipient, value: string) =>
    setRows((current) => current.map((row, i) => (i === k ? { ...row, [field]: value } : row)));

  const convert = () => {
    if (file === null || busy) return;
    void store().runConversion(file, rows, quality);
  };

  const success = outcome && outcome.kind !== "failed" ? outcomeText(outcome, t) : null;
  const error = outcome?.kind === "failed" ? outcome.error : null;

  let convertLabel: string;
  if (busy) convertLabel = t("conv.converting");
  else if (gated) convertLabel = t("conv.convertGated", { n: used.length });
  else convertLabel = t("conv.convertOpen");

  return (
    <section className="view convert">
      <header className="convert__header">
        <div className="view__eyebrow">{t("conv.eyebrow")}</div>
        <h1 className="view__title">{t("conv.title")}</h1>
        <p className="convert__desc">{t("conv.desc")}</p>
      </header>

      <div className="convert__field">
        <div className="convert__label">{t("conv.sourceFile")}</div>
        <div className="convert__line">
          <div className={file === null ? "convert__file convert__file--none" : "convert__file"}>
            {file === null ? t("conv.noFile") : lastComponent(file)}
          </div>
          <button type="button" className="convert__outlined" onClick={chooseFile}>
            <FileAudioIcon size={16} weight="duotone" />
            {t("conv.chooseFile")}
          </button>
        </div>
      </div>

      <div className="convert__field">
        <div className="convert__label">{t("conv.recipientsOpt")}</div>
        {rows.length === 0 ? (
          <p className="convert__none">{t("conv.noRecipients")}</p>
        ) : (
          <div className="convert__rows">
            {rows.map((row, k) => (
              <div key={k} className="convert__line convert__recipient">
                {ROW_FIELDS.map(({ field, placeholder }) => (
                  <input
                    key={field}
                    className={`convert__input convert__${field}`}
                    type="text"
                    spellCheck={false}
                    placeholder={t(placeholder)}
                    value={row[field]}
                    onChange={(e) => editRow(k, field, e.target.value)}
                  />
                ))}
                <button
                  type="button"
                  className="convert__outlined convert__remove"
                  aria-label={t("w.remove")}
                  onClick={() => setRows((current) => current.filter((_, i) => i !== k))}
                >
                  <XIcon size={14} />
                </button>
              </div>
            ))}
          </div>
        )}
        <button
          type="button"
          className="convert__outlined convert__add"
          onClick={() => setRows((current) => [...current, { wallet: "", pubkey: "" }])}
        >
          <PlusIcon size={14} />
          {t("conv.addRecipient")}
        </button>
        <p className="convert__hint">{t("conv.recipientsHint")}</p>
      </div>

      <div className="convert__field">
        <label className="convert__label" htmlFor="convert-quality">
          {t("conv.quality")}
        </label>
        <div className="convert__select">
          <select
            id="convert-quality"
            className="convert__input convert__quality"
            value={quality}
            onChange={(e) => setQuality(e.target.value)}
          >
            {QUALITIES.map((q) => (
              <option key={q.value} value={q.value}>
                {t(q.label)}
              </option>
            ))}
          </select>
          <CaretDownIcon size={14} className="convert__caret" />
        </div>
      </div>

      {/* While a conversion runs both buttons say so but keep the keyboard's focus (aria-disabled):
          a disabled button would drop it on the page. The primary one shows the progress. */}
      <button
        type="button"
        ref={primary}
        className="convert__primary"
        disabled={file === null && !busy}
        aria-disabled={busy || undefined}
        onClick={convert}
      >
        {convertLabel}
      </button>
      <button
        type="button"
        ref={folder}
        className="convert__outlined convert__folder"
        aria-disabled={busy || undefined}
        onClick={() => {
          if (!busy) void store().runFolderConversion(quality);
        }}
      >
        <FolderOpenIcon size={16} weight="duotone" />
        {t("conv.convertFolder")}
      </button>

      {success !== null && (
        <div className="convert__success" role="status">
          <CheckCircleIcon size={16} weight="fill" className="convert__success-icon" />
          <span>{success}</span>
        </div>
      )}
      {error !== null && (
        <div className="convert__error" role="alert">
          {error}
        </div>
      )}
    </section>
  );
}
