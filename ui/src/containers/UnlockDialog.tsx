// The unlock dialog of a wallet-gated container: shows the message a recipient's wallet signs,
// takes the pasted signature and plays the file with it. Shown while the store holds a pending
// container; answers about an earlier pending file are dropped.
import { CopyIcon, WalletIcon } from "@phosphor-icons/react";
import { useEffect, useState } from "react";
import type { WxkInfo } from "../bridge";
import { errorText, useTranslation } from "../i18n";
import { shortAddress } from "../wallet/address";
import { useAsks } from "../lib/asks";
import { ModalLayer } from "../lib/ModalLayer";
import { appStore, useAppStore } from "../store/appStore";
import { fileStem } from "../store/track";
import "./unlock.css";

export function UnlockDialog() {
  const { t } = useTranslation();
  const path = useAppStore((s) => s.pendingWxk);
  const [info, setInfo] = useState<WxkInfo | null>(null);
  const [message, setMessage] = useState("");
  const [signature, setSignature] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  const reads = useAsks();

  useEffect(() => {
    setInfo(null);
    setMessage("");
    setSignature("");
    setError(null);
    setCopied(false);
    const current = reads.next();
    if (path === null) return;
    const store = appStore.getState();
    store.inspectContainer(path).then(
      (answer) => current() && setInfo(answer),
      () => {},
    );
    store.encryptionMessage().then(
      (answer) => current() && setMessage(answer),
      () => {},
    );
  }, [path]);

  if (path === null) return null;

  const close = () => {
    setInfo(null);
    setSignature("");
    setError(null);
    appStore.getState().setPendingWxk(null);
  };

  const trimmed = signature.trim();
  const unlock = async () => {
    if (busy || trimmed === "") return;
    setBusy(true);
    setError(null);
    try {
      await appStore.getState().unlockWxk(path, trimmed);
      if (appStore.getState().pendingWxk === path) close();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const copy = () =>
    navigator.clipboard.writeText(message).then(
      () => setCopied(true),
      () => {},
    );

  const gatedTo = info?.wallet ? t("wxk.gatedToWallet", { w: shortAddress(info.wallet) }) : t("wxk.gatedToA");

  return (
    <ModalLayer onClose={close} cardClassName="unlock" label={t("wxk.title")}>
      <div className="unlock__head">
        <WalletIcon size={20} weight="duotone" className="unlock__icon" />
        <h2 className="unlock__title">{t("wxk.title")}</h2>
      </div>
      <p className="unlock__line">{`${fileStem(path)}.wxk — ${gatedTo}.`}</p>
      <p className="unlock__line">{t("wxk.signPrompt")}</p>
      <div className="unlock__message-row">
        <pre className="mek__message unlock__message">{message === "" ? "…" : message}</pre>
        <button
          type="button"
          className="unlock__copy"
          disabled={message === ""}
          onClick={() => void copy()}
        >
          <CopyIcon size={14} />
          {copied ? t("common.copied") : t("common.copy")}
        </button>
      </div>
      <textarea
        className="unlock__signature"
        rows={3}
        spellCheck={false}
        placeholder={t("wxk.sigPh")}
        value={signature}
        onChange={(e) => setSignature(e.target.value)}
      />
      {error !== null && (
        <div className="unlock__error" role="alert">
          {error}
        </div>
      )}
      <p className="unlock__note">{t("wxk.localNote")}</p>
      <div className="unlock__buttons">
        <button type="button" className="unlock__close" onClick={close}>
          {t("common.close")}
        </button>
        <button type="button" className="unlock__play" disabled={busy || trimmed === ""} onClick={() => void unlock()}>
          {busy ? t("wxk.unlocking") : t("wxk.unlockPlay")}
        </button>
      </div>
    </ModalLayer>
  );
}
