// An address for receiving: its QR code, the address itself, a copy button. The code is drawn by
// the back end as SVG and shown as an image, never inserted as markup.
import { useState } from "react";
import { useTranslation } from "../i18n";
import { useWhileShown } from "../lib/useWhileShown";
import { appStore } from "../store/appStore";
import { CopyButton, WalletDialog } from "./parts";

export function QrBox(props: { address: string }) {
  const [code, setCode] = useState<{ address: string; src: string } | null>(null);
  useWhileShown(
    props.address ? () => appStore.getState().walletQr(props.address) : null,
    (svg) => setCode({ address: props.address, src: `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}` }),
    { key: props.address },
  );
  const src = code && code.address === props.address ? code.src : null;
  return (
    <div className="wl-qr">
      {src ? <img className="wl-qr__image" src={src} alt="" /> : <span className="wl-qr__placeholder">…</span>}
    </div>
  );
}

/** The QR code, the address, its copy button and the note, centred one under the other. */
export function ReceivePanel(props: { address: string }) {
  const { t } = useTranslation();
  return (
    <>
      <QrBox address={props.address} />
      <div className="wl-address-text">{props.address}</div>
      <CopyButton text={props.address} labelKey="w.copyAddress" />
      <p className="wl-note-small">{t("w.receiveNote")}</p>
    </>
  );
}

export function ReceiveDialog(props: { address: string; onClose: () => void }) {
  const { t } = useTranslation();
  return (
    <WalletDialog onClose={props.onClose} className="wl-dialog--receive" label={t("wallet.receive")}>
      <h2 className="wl-dialog__title">{t("wallet.receive")}</h2>
      <div className="wl-receive">
        <ReceivePanel address={props.address} />
      </div>
      <button type="button" className="wl-btn-primary wl-btn-wide" onClick={props.onClose}>
        {t("common.done")}
      </button>
    </WalletDialog>
  );
}
