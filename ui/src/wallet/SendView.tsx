// The send section: asset, recipient (typed or from contacts), amount with Max, a fee preview
// asked 600 ms after the last change, and the transfer itself. The form holds what is typed; the
// back end's answers (the preview, the transfer under way, its hash or error) live in the wallet slice.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "../i18n";
import { isAddress, shortAddress } from "./address";
import { amountInput, checkAmount, decimalsOf, localAmount, maxAmount, readAmount, shownAmount, walletAmount } from "./amount";
import { NetworkPicker, useNetworks } from "./NetworkPicker";
import { AddressField, Card, ErrorText, SectionPage } from "./parts";
import { appStore, useAppStore } from "../store/appStore";
import type { WalletViewProps } from "./status";

type Asset = "native" | "wexa";

export function SendView(props: WalletViewProps) {
  const { t, lang } = useTranslation();
  const networks = useNetworks();
  const [asset, setAsset] = useState<Asset>("native");
  const [recipient, setRecipient] = useState("");
  const [amount, setAmount] = useState("");
  const balances = useAppStore((s) => (s.wallet.balances.failed ? null : s.wallet.balances.value));
  const contacts = useAppStore((s) => s.wallet.contacts);
  const { estimate, estimating, sending, sentHash, maybeSent, error } = useAppStore((s) => s.wallet.send);
  const sentNotice = useRef<HTMLDivElement>(null);

  const activeNetwork = props.status.active_network;
  const network = networks.find((n) => n.key === activeNetwork);
  const nativeSymbol = network?.native_symbol ?? "POL";
  const tokenAvailable = !!network?.wexa_token;
  const addressValid = isAddress(recipient);
  // The amount as the page language writes numbers; a text that does not read so is refused here,
  // before any preview, rather than sent as some other number.
  const amountRead = readAmount(amount, lang);
  const amountBad = amount.trim() !== "" && amountRead === null;
  const available = (asset === "native" ? balances?.native : balances?.wexa) ?? null;
  // The token's decimals are the contract's: the back end writes every one of them in the balance
  // it answers, and in a preview's. Until one has come the amount cannot be checked, nor sent.
  // Kept once learned, per network: a refused amount clears the preview it may have come from.
  const [learned, setLearned] = useState<{ network: string; decimals: number } | null>(null);
  const answeredDecimals =
    decimalsOf(balances?.wexa) ?? (estimate?.asset_symbol === "WEXA" ? decimalsOf(estimate.asset_balance) : null);
  useEffect(() => {
    if (answeredDecimals !== null) setLearned({ network: activeNetwork, decimals: answeredDecimals });
  }, [answeredDecimals, activeNetwork]);
  const tokenDecimals = learned?.network === activeNetwork ? learned.decimals : null;
  const decimals = asset === "native" ? 18 : tokenDecimals;
  // What is sent is exactly what the preview shows: an amount the back end would cut, or one that
  // moves nothing, is refused here before any preview.
  const check = amountRead === null ? null : checkAmount(amountRead, decimals);
  const amountSent = check && "amount" in check ? check.amount : null;
  const amountPositive = amountSent !== null;
  const assetSymbol = asset === "native" ? nativeSymbol : "WEXA";
  const blocked = !!estimate && (!estimate.enough_for_gas || !estimate.enough_balance);

  const store = appStore.getState();
  useEffect(() => {
    store.loadWalletContacts();
    return () => {
      store.forgetWalletContacts();
      store.forgetWalletBalances();
      store.forgetWalletSend();
    };
  }, []);
  useEffect(() => void store.loadWalletBalances(), [activeNetwork]);

  // The hash appears under the form's foot: bring it into sight rather than leave it below the fold.
  useEffect(() => {
    if (sentHash || maybeSent) sentNotice.current?.scrollIntoView?.({ block: "nearest" });
  }, [sentHash, maybeSent]);

  useEffect(() => {
    if (asset === "wexa" && !tokenAvailable) setAsset("native");
  }, [asset, tokenAvailable]);

  const transfer = { to: recipient.trim(), amount: amountSent ?? amount.trim(), asset };
  // Every change abandons the pending preview; a valid form asks again.
  useEffect(
    () => store.previewWalletFee(addressValid && amountPositive ? transfer : null),
    [recipient, amountSent, asset, activeNetwork, addressValid, amountPositive],
  );

  const emptyForm = () => {
    setRecipient("");
    setAmount("");
  };
  const send = () => store.sendWalletTransfer(transfer, { sent: emptyForm, reload: props.reload });

  const fillMax = () => {
    if (available === null) return;
    setAmount(localAmount(maxAmount(available, asset === "native" && estimate ? estimate.fee_native : null), lang));
  };

  return (
    <SectionPage titleKey="wallet.send">
      <NetworkPicker activeKey={activeNetwork} reload={props.reload} />
      <Card className="wl-send">
        <div className="wl-pills">
          <button
            type="button"
            className="wl-asset"
            data-asset="native"
            aria-pressed={asset === "native"}
            onClick={() => setAsset("native")}
          >
            {nativeSymbol}
          </button>
          <button
            type="button"
            className="wl-asset"
            data-asset="wexa"
            aria-pressed={asset === "wexa"}
            disabled={!tokenAvailable}
            title={tokenAvailable ? undefined : t("w.tokenNotOnNetwork")}
            onClick={() => setAsset("wexa")}
          >
            WEXA
          </button>
        </div>
        <div className="wl-row wl-row--spread">
          <span className="wl-muted">{t("w.available")}</span>
          <span className="wl-mono wl-send__available">
            {available === null ? "…" : `${walletAmount(available, lang)} ${assetSymbol}`}
          </span>
        </div>
        <label className="wl-label">{t("w.recipient")}</label>
        {contacts.length > 0 && (
          <select
            className="wl-select"
            aria-label={t("w.fromContacts")}
            value=""
            onChange={(e) => {
              const contact = contacts.find((c) => c.id === e.target.value);
              if (contact) setRecipient(contact.address);
            }}
          >
            <option value="">{t("w.fromContacts")}</option>
            {contacts.map((c) => (
              <option key={c.id} value={c.id}>
                {c.name} — {shortAddress(c.address)}
              </option>
            ))}
          </select>
        )}
        <AddressField label={t("w.recipient")} value={recipient} onValue={setRecipient} />
        <label className="wl-label">{t("w.amount")}</label>
        <div className="wl-row">
          <input
            className="wl-field wl-mono wl-grow"
            aria-label={t("w.amount")}
            placeholder={localAmount("0.0", lang)}
            inputMode="decimal"
            value={amount}
            autoComplete="off"
            onChange={(e) => setAmount(amountInput(e.target.value, lang))}
          />
          <button type="button" className="wl-btn-secondary" disabled={available === null} onClick={fillMax}>
            {t("w.max")}
          </button>
        </div>
        {amountBad && <ErrorText small text={t("err.BAD_AMOUNT")} />}
        {check && "problem" in check && (
          <ErrorText
            small
            text={check.problem === "zero" ? t("w.amountZero") : t("w.amountDecimals", { sym: assetSymbol, n: decimals ?? 0 })}
          />
        )}
        {(estimating || estimate) && (
          <div className="wl-fee">
            {amountSent !== null && (
              <div className="wl-row wl-row--spread">
                <span>{t("w.amount")}</span>
                <span className="wl-mono wl-fee__amount">
                  {shownAmount(amountSent, lang)} {assetSymbol}
                </span>
              </div>
            )}
            {estimate ? (
              <div className="wl-row wl-row--spread">
                <span>{t("w.networkFee")}</span>
                <span className="wl-mono">
                  ≈ {walletAmount(estimate.fee_native, lang)} {estimate.native_symbol}
                </span>
              </div>
            ) : (
              <div className="wl-muted">{t("w.estimatingFee")}</div>
            )}
            {estimate && !estimate.enough_balance && (
              <ErrorText small text={t("w.insufficientBalance", { sym: estimate.asset_symbol })} />
            )}
            {estimate && !estimate.enough_for_gas && (
              <ErrorText small text={t("w.insufficientGas", { sym: estimate.native_symbol })} />
            )}
          </div>
        )}
        <button
          type="button"
          className="wl-btn-primary"
          disabled={sending || !addressValid || !amountPositive || decimals === null || blocked}
          onClick={() => void send()}
        >
          {sending ? t("w.broadcasting") : t("w.sendAsset", { sym: assetSymbol })}
        </button>
        <p className="wl-note-small">{t("w.sendNote", { sym: nativeSymbol })}</p>
        {sentHash && (
          <div className="wl-sent" ref={sentNotice}>
            <div className="wl-success">{t("w.sentTx")}</div>
            <div className="wl-sent__hash">{sentHash}</div>
          </div>
        )}
        {maybeSent && (
          <div className="wl-sent wl-sent--unsure" ref={sentNotice} role="status">
            <div className="wl-warning">{t("err.MAYBE_SENT")}</div>
            <div className="wl-sent__hash">{maybeSent.hash}</div>
            <div className="wl-note-small">{maybeSent.reason}</div>
          </div>
        )}
        <ErrorText text={error} />
      </Card>
    </SectionPage>
  );
}
