// Settings: interface language, theme, sign-out, the encryption-key panel and fixed rows.
import { Fragment, useEffect, useState, type ReactNode } from "react";
import { LANGUAGES, errorText, setLanguage, useTranslation, type TranslationKey } from "../i18n";
import { useAsks } from "../lib/asks";
import { useWhileShown } from "../lib/useWhileShown";
import { appStore } from "../store/appStore";
import { readTheme, setTheme, type ThemeSetting } from "../theme/theme";

const THEMES: ThemeSetting[] = ["dark", "light", "auto"];

// Rows and sections are keyed by their translation keys, not their texts: a key that changed with
// the language would remount the language selector under the keyboard's focus.
interface Row {
  label: TranslationKey;
  hint: TranslationKey;
  value: ReactNode;
}

export function SettingsPage() {
  const { t, lang } = useTranslation();
  const [theme, setThemeState] = useState<ThemeSetting>(readTheme);

  const fixed = (text: string) => <span className="settings__value">{text}</span>;
  const sections: { title: TranslationKey | "DuziVozid"; rows: Row[]; body?: ReactNode }[] = [
    {
      title: "settings.language",
      rows: [
        {
          label: "settings.language",
          hint: "settings.languageHint",
          value: (
            <select className="settings__select" aria-label={t("settings.language")} value={lang} onChange={(e) => setLanguage(e.target.value)}>
              {LANGUAGES.map((l) => (
                <option key={l.code} value={l.code}>
                  {l.label}
                </option>
              ))}
            </select>
          ),
        },
      ],
    },
    {
      title: "settings.appearance",
      rows: [
        {
          label: "settings.theme",
          hint: "settings.themeHint",
          value: (
            <div className="pill-group" role="radiogroup">
              {THEMES.map((mode) => (
                <button
                  key={mode}
                  type="button"
                  role="radio"
                  aria-checked={theme === mode}
                  className={theme === mode ? "pill pill--active" : "pill"}
                  onClick={() => {
                    setTheme(mode);
                    setThemeState(mode);
                  }}
                >
                  {t(`theme.${mode}`)}
                </button>
              ))}
            </div>
          ),
        },
      ],
    },
    {
      title: "settings.general",
      rows: [
        { label: "settings.defaultMode", hint: "settings.defaultModeHint", value: fixed(t("val.normal")) },
        { label: "settings.autoUpdate", hint: "settings.autoUpdateHint", value: fixed(t("val.on")) },
      ],
    },
    {
      title: "settings.librarySec",
      rows: [
        { label: "settings.watchedFolders", hint: "settings.watchedFoldersHint", value: fixed(t("val.addFolder")) },
        { label: "settings.autoScan", hint: "settings.autoScanHint", value: fixed("15 min") },
      ],
    },
    {
      title: "settings.playback",
      rows: [
        { label: "settings.crossfade", hint: "settings.crossfadeHint", value: fixed("3 s") },
        { label: "settings.gapless", hint: "settings.gaplessHint", value: fixed(t("val.on")) },
        { label: "settings.replaygain", hint: "settings.replaygainHint", value: fixed(t("val.track")) },
      ],
    },
    {
      title: "settings.streaming",
      rows: [
        {
          label: "settings.account",
          hint: "settings.accountHint",
          value: (
            <button
              type="button"
              className="pill pill--outline"
              onClick={() =>
                appStore.getState().signOut().then(
                  () => window.location.reload(),
                  () => {},
                )
              }
            >
              {t("settings.signOut")}
            </button>
          ),
        },
        { label: "settings.quality", hint: "settings.qualityHint", value: fixed(t("val.auto")) },
      ],
    },
    { title: "DuziVozid", rows: [], body: <EncryptionKeyPanel /> },
    {
      title: "settings.privacy",
      rows: [
        { label: "settings.telemetry", hint: "settings.telemetryHint", value: fixed(t("val.off")) },
        { label: "settings.crashReporting", hint: "settings.crashReportingHint", value: fixed(t("val.on")) },
      ],
    },
  ];

  return (
    <section className="view settings">
      <header className="view__header">
        <div className="view__eyebrow">{t("settings.preferences")}</div>
        <h1 className="view__title">{t("settings.title")}</h1>
      </header>
      {sections.map((section) => (
        <Fragment key={section.title}>
          <h2 className="settings__section-title">{section.title === "DuziVozid" ? section.title : t(section.title)}</h2>
          <div className="settings__box">
            {section.rows.map((row) => (
              <div className="settings__row" key={row.label}>
                <div>
                  <div className="settings__label">{t(row.label)}</div>
                  <div className="settings__hint">{t(row.hint)}</div>
                </div>
                {row.value}
              </div>
            ))}
            {section.body}
          </div>
        </Fragment>
      ))}
    </section>
  );
}

/** The public key others seal wallet-gated tracks to, derived from a signature of our message. */
export function EncryptionKeyPanel() {
  const { t } = useTranslation();
  const [message, setMessage] = useState<string | null>(null);
  const [signature, setSignature] = useState("");
  const [pubkey, setPubkey] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  // Only the newest derivation may show its answer.
  const derivations = useAsks();

  useWhileShown(appStore.getState().encryptionMessage, setMessage);

  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 1500);
    return () => clearTimeout(timer);
  }, [copied]);

  const trimmed = signature.trim();
  const derive = () => {
    const current = derivations.next();
    setPubkey(null);
    setError(null);
    appStore.getState().derivePubkey(trimmed).then(
      (key) => current() && setPubkey(key),
      (e: unknown) => current() && setError(errorText(e)),
    );
  };

  return (
    <div className="mek">
      <p className="mek__intro">{t("mek.intro")}</p>
      <pre className="mek__message">{message ?? "…"}</pre>
      <textarea
        className="mek__signature"
        rows={2}
        placeholder={t("wxk.sigPh")}
        value={signature}
        onChange={(e) => setSignature(e.target.value)}
      />
      <button type="button" className="mek__derive" disabled={trimmed === ""} onClick={derive}>
        {t("mek.derive")}
      </button>
      {error !== null && <div className="mek__error">{error}</div>}
      {pubkey !== null && (
        <div className="mek__result">
          <code className="mek__key">{pubkey}</code>
          <button
            type="button"
            className="pill pill--outline"
            onClick={() =>
              navigator.clipboard.writeText(pubkey).then(
                () => setCopied(true),
                () => {},
              )
            }
          >
            {copied ? t("common.copied") : t("common.copy")}
          </button>
        </div>
      )}
    </div>
  );
}
