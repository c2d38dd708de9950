// The fields for adding a wallet, shared by the first-run setup and the add-wallet dialog: mode
// tabs, name, the word grid or the private-key field; and the command each mode calls.
import { useState, type KeyboardEvent } from "react";
import type { CreatedWallet } from "../bridge";
import { useTranslation, type Key } from "../i18n";
import { appStore } from "../store/appStore";
import { SecretField } from "./parts";
import { WordCountToggle, WordGrid } from "./WordGrid";
import { allWordsFilled, emptyWords } from "./words";

export type WalletMode = "create" | "mnemonic" | "key";

const MODES: { mode: WalletMode; labelKey: Key }[] = [
  { mode: "create", labelKey: "w.createNew" },
  { mode: "mnemonic", labelKey: "w.importPhrase" },
  { mode: "key", labelKey: "w.importKey" },
];

export interface WalletFields {
  mode: WalletMode;
  name: string;
  privateKey: string;
  wordCount: 12 | 24;
  words: string[];
}

export function useWalletFields() {
  const [fields, setFields] = useState<WalletFields>({
    mode: "create",
    name: "",
    privateKey: "",
    wordCount: 24,
    words: emptyWords(24),
  });
  const change = (part: Partial<WalletFields>) => setFields((f) => ({ ...f, ...part }));
  return { fields, change };
}

/** Whether the mode's own fields allow a submit: every word typed, or a key typed. */
export function walletFieldsReady(f: WalletFields): boolean {
  if (f.mode === "mnemonic") return allWordsFilled(f.words);
  if (f.mode === "key") return f.privateKey.trim() !== "";
  return true;
}

export const submitLabelKey = (mode: WalletMode, busy: boolean): Key =>
  busy ? "common.working" : mode === "create" ? "w.createWallet" : "w.importWallet";

/**
 * Adds the wallet the fields describe. Without `password` the back end uses the vault password it
 * holds. Answers the created wallet (its phrase must be shown once) or null for an import.
 */
export async function addWallet(f: WalletFields, password?: string): Promise<CreatedWallet | null> {
  const withPassword = password === undefined ? {} : { password };
  const store = appStore.getState();
  if (f.mode === "create") return store.createWallet({ name: f.name, ...withPassword });
  if (f.mode === "mnemonic") {
    await store.importWalletPhrase({ name: f.name, phrase: f.words.join(" "), ...withPassword });
  } else {
    await store.importWalletKey({ name: f.name, privateKey: f.privateKey, ...withPassword });
  }
  return null;
}

export function WalletFieldsEditor(props: {
  fields: WalletFields;
  change: (part: Partial<WalletFields>) => void;
  namePlaceholder: Key;
  onModeChange: () => void;
  /** Enter in the name or key field. */
  onEnter: (event: KeyboardEvent<HTMLElement>) => void;
}) {
  const { t } = useTranslation();
  const { fields, change } = props;
  return (
    <>
      <div className="wl-pills" role="tablist">
        {MODES.map(({ mode, labelKey }) => (
          <button
            key={mode}
            type="button"
            role="tab"
            className="wl-pill"
            data-mode={mode}
            aria-selected={fields.mode === mode}
            onClick={() => {
              change({ mode });
              props.onModeChange();
            }}
          >
            {t(labelKey)}
          </button>
        ))}
      </div>
      <input
        className="wl-field"
        placeholder={t(props.namePlaceholder)}
        value={fields.name}
        onChange={(e) => change({ name: e.target.value })}
        onKeyDown={props.onEnter}
      />
      {fields.mode === "mnemonic" && (
        <>
          <WordCountToggle count={fields.wordCount} onChange={(n) => change({ wordCount: n, words: emptyWords(n) })} />
          <WordGrid words={fields.words} onChange={(words) => change({ words })} />
        </>
      )}
      {fields.mode === "key" && (
        <SecretField
          className="wl-mono"
          placeholder={t("w.privKeyPh")}
          value={fields.privateKey}
          onValue={(privateKey) => change({ privateKey })}
          onKeyDown={props.onEnter}
        />
      )}
    </>
  );
}
