// Convert: seal one audio file into a .wxk beside it, open or gated to the listed recipients, or a
// whole folder open. The back end does the work; this view gathers the choices and shows the
// outcome, errors as the back end words them.
import { CaretDownIcon, CheckCircleIcon, FileAudioIcon, FolderOpenIcon, PlusIcon, XIcon } from "@phosphor-icons/react";
import { useState } from "react";
import type { Recipient } from "../bridge";
import { usedRecipients } from "../containers/containerSlice";
import { errorText, useTranslation, type TranslationKey } from "../i18n";
import { useCommand } from "../lib/useCommand";
import { playerStore } from "../store/player";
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

export function ConvertView() {
  const { t } = useTranslation();
  const [file, setFile] = useState<string | null>(null);
  const [rows, setRows] = useState<Recipient[]>([]);
  const [quality, setQuality] = useState("original");
  const [success, setSuccess] = useState<string | null>(null);

  // Answers that arrive after the view went away are dropped.
  const { busy, error, setError, run: runCommand, alive: shown } = useCommand(errorText);
  const whileShown =
    <A extends unknown[]>(apply: (...args: A) => void) =>
    (...args: A) => {
      if (shown.current) apply(...args);
    };
  const fail = whileShown((e: unknown) => setError(errorText(e)));

  const used = usedRecipients(rows);
  const gated = used.length > 0;
  const store = () => playerStore.getState();

  const chooseFile = () => {
    store()
      .pickAudioFile()
      .then(
        whileShown((path: string | null) => {
          if (path === null) return;
          setFile(path);
          setSuccess(null);
          setError(null);
        }),
        fail,
      );
  };

  const editRow = (k: number, field: keyof Recipient, value: string) =>
    setRows((current) => current.map((row, i) => (i === k ? { ...row, [field]: value } : row)));

  const run = (work: () => Promise<string | null>) => {
    setSuccess(null);
    return runCommand(async () => {
      const message = await work();
      if (message !== null) whileShown(setSuccess)(message);
    });
  };

  const convert = () => {
    if (file === null || busy) return;
    void run(async () => {
      const out = await store().convertToWxk(file, used, quality);
      return gated ? t("conv.savedGated", { n: used.length, out }) : t("conv.savedOpen", { out });
    });
  };

  const convertFolder = async () => {
    if (busy) return;
    let folder: string | null;
    try {
      folder = await store().pickConvertFolder();
    } catch (e) {
      fail(e);
      return;
    }
    if (folder === null) return;
    const chosen = folder;
    await run(async () => {
      const items = await store().convertFolder(chosen, quality);
      const ok = items.filter((item) => typeof item.output === "string" && item.output !== "").length;
      return t("conv.folderDone", { ok, folder: chosen });
    });
  };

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

      <button type="button" className="convert__primary" disabled={file === null || busy} onClick={convert}>
        {convertLabel}
      </button>
      <button type="button" className="convert__outlined convert__folder" disabled={busy} onClick={() => void convertFolder()}>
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
