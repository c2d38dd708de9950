// Small building blocks every wallet view uses: the section page, cards, password fields, the
// copy button, error lines and the password checks.
import { CheckIcon, CopyIcon } from "@phosphor-icons/react";
import { useEffect, useRef, useState, type InputHTMLAttributes, type KeyboardEvent, type ReactNode } from "react";
import { ModalLayer } from "../lib/ModalLayer";
import { isAddress } from "./address";
import { useTranslation, type Key } from "../i18n";
import "./wallet.css";

const COPIED_MS = 1500;

export function SectionPage(props: { titleKey: Key; children: ReactNode }) {
  const { t } = useTranslation();
  return (
    <section className="wl-page">
      <h1 className="wl-page__title">{t(props.titleKey)}</h1>
      {props.children}
    </section>
  );
}

/** A wallet dialog: the shared modal layer with the wallet's card look. */
export function WalletDialog(props: { onClose: () => void; className: string; label: string; children: ReactNode }) {
  return (
    <ModalLayer onClose={props.onClose} cardClassName={`wl-dialog ${props.className}`} label={props.label}>
      {props.children}
    </ModalLayer>
  );
}

export function Card(props: { className?: string; children: ReactNode }) {
  return <div className={props.className ? `wl-card ${props.className}` : "wl-card"}>{props.children}</div>;
}

/** A hidden-input field for passwords: never remembered, never spell-checked. */
export function SecretField(
  props: Omit<InputHTMLAttributes<HTMLInputElement>, "type" | "onChange"> & { onValue: (value: string) => void },
) {
  const { onValue, className, ...rest } = props;
  return (
    <input
      {...rest}
      type="password"
      className={className ? `wl-field ${className}` : "wl-field"}
      autoComplete="off"
      spellCheck={false}
      autoCapitalize="off"
      autoCorrect="off"
      onChange={(e) => onValue(e.target.value)}
    />
  );
}

/** A monospace field for an address, with the "not a valid address" line while its text is not one. */
export function AddressField(props: {
  value: string;
  onValue: (value: string) => void;
  label?: string;
  onKeyDown?: (event: KeyboardEvent<HTMLElement>) => void;
}) {
  const { t } = useTranslation();
  return (
    <>
      <input
        className="wl-field wl-mono"
        aria-label={props.label}
        placeholder="0x…"
        value={props.value}
        spellCheck={false}
        autoComplete="off"
        onChange={(e) => props.onValue(e.target.value)}
        onKeyDown={props.onKeyDown}
      />
      {props.value !== "" && !isAddress(props.value) && <ErrorText small text={t("w.badAddress")} />}
    </>
  );
}

/**
 * A small icon-only button; its label is both tooltip and accessible name, unless a tooltip fixed
 * in one language comes with a `name` in the page's.
 */
export function IconButton(props: { label: string; name?: string; danger?: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      className={props.danger ? "wl-icon-btn wl-icon-btn--danger" : "wl-icon-btn"}
      title={props.label}
      aria-label={props.name ?? props.label}
      onClick={props.onClick}
    >
      {props.children}
    </button>
  );
}

/** The error line under a form; nothing when there is no error. */
export function ErrorText(props: { text: string | null; small?: boolean }) {
  if (!props.text) return null;
  return <div className={props.small ? "wl-error wl-error--small" : "wl-error"}>{props.text}</div>;
}

/** A secondary button that copies `text`; after a successful copy it reads "Copied" for 1.5 s. */
export function CopyButton(props: { text: string; labelKey: Key; className?: string }) {
  const { t } = useTranslation();
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const copy = () => {
    navigator.clipboard.writeText(props.text).then(
      () => {
        setCopied(true);
        clearTimeout(timer.current);
        timer.current = setTimeout(() => setCopied(false), COPIED_MS);
      },
      () => {},
    );
  };
  return (
    <button type="button" className={`wl-btn-secondary ${props.className ?? ""}`} onClick={copy}>
      {copied ? <CheckIcon size={14} /> : <CopyIcon size={14} />}
      {copied ? t("common.copied") : t(props.labelKey)}
    </button>
  );
}

/**
 * A field's key handler that submits its form on Enter when the form is ready. Enter that ends an
 * input method's composition (a Japanese word being chosen) is the composition's own.
 */
export function enterSubmits(ready: boolean, submit: () => void) {
  return (event: KeyboardEvent<HTMLElement>) => {
    if (event.key !== "Enter" || event.nativeEvent.isComposing) return;
    event.preventDefault();
    if (ready) submit();
  };
}

export const MIN_PASSWORD = 8;

/** A new password is acceptable when it has 8 characters or more and equals its confirmation. */
export function newPasswordOk(password: string, confirmation: string): boolean {
  return password.length >= MIN_PASSWORD && password === confirmation;
}

/** Whether the "passwords don't match" line shows: both typed and different. */
export function passwordsDiffer(password: string, confirmation: string): boolean {
  return password !== "" && confirmation !== "" && password !== confirmation;
}
