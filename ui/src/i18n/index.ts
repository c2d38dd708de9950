// Our own translation module: eight flat tables looked up by whole dotted keys, English as the
// fallback, {{name}} placeholders filled verbatim. Views read texts through `useTranslation`, which
// redraws them when the language changes.
import { useSyncExternalStore } from "react";
import { readSetting, writeSetting } from "../lib/storage";
import de from "./locales/de.json?raw";
import { en, type TranslationKey } from "./locales/en";
import es from "./locales/es.json?raw";
import fr from "./locales/fr.json?raw";
import it from "./locales/it.json?raw";
import ja from "./locales/ja.json?raw";
import ko from "./locales/ko.json?raw";
import zh from "./locales/zh.json?raw";

export type { TranslationKey } from "./locales/en";

export const LANGUAGE_KEY = "vevozodid.lang";

/** The interface languages in the order of the selector in Settings. */
export const LANGUAGES = [
  { code: "en", label: "English" },
  { code: "ko", label: "한국어" },
  { code: "ja", label: "日本語" },
  { code: "zh", label: "中文" },
  { code: "es", label: "Español" },
  { code: "fr", label: "Français" },
  { code: "de", label: "Deutsch" },
  { code: "it", label: "Italiano" },
] as const;

type Table = Readonly<Record<string, string>>;

// The other languages come as their JSON text and are parsed the first time they are looked up:
// a start evaluates English and the chosen language only.
const TEXTS: Readonly<Record<string, string>> = { ko, ja, zh, es, fr, de, it };
const parsed = new Map<string, Table>([["en", en]]);

/** Whether `code` has a table of its own. */
function hasTable(code: string): boolean {
  return parsed.has(code) || Object.prototype.hasOwnProperty.call(TEXTS, code);
}

/** The table of `code`; undefined for a code without one. */
export function tableOf(code: string): Table | undefined {
  let table = parsed.get(code);
  if (!table && Object.prototype.hasOwnProperty.call(TEXTS, code)) {
    table = JSON.parse(TEXTS[code]!) as Table;
    parsed.set(code, table);
  }
  return table;
}

export type Values = Readonly<Record<string, string | number>>;
/** Keys built at run time ("sidebar." + view id, "err." + code) are plain strings. */
export type Key = TranslationKey | (string & {});

/** The stored language code, or "en" when nothing usable is stored. */
export function initialLanguage(): string {
  const stored = readSetting(LANGUAGE_KEY);
  return stored ? stored : "en";
}

/**
 * Tells the page which language its texts are in, so that fonts, hyphenation and screen readers
 * follow: the code itself, or English for a code without a table (its texts fall back to English).
 */
function markDocumentLanguage(code: string): void {
  if (typeof document === "undefined") return;
  document.documentElement.lang = hasTable(code) ? code : "en";
}

let current = initialLanguage();
markDocumentLanguage(current);
const listeners = new Set<() => void>();

export function currentLanguage(): string {
  return current;
}

/**
 * Makes `code` the current language at once and remembers it. A code without a table still
 * becomes current: every lookup then falls back to English.
 */
export function setLanguage(code: string): void {
  writeSetting(LANGUAGE_KEY, code);
  if (code === current) return;
  current = code;
  markDocumentLanguage(code);
  for (const listener of [...listeners]) listener();
}

function fill(text: string, values: Values | undefined): string {
  if (!values) return text;
  return text.replace(/\{\{(\w+)\}\}/g, (whole, name: string) =>
    Object.prototype.hasOwnProperty.call(values, name) ? String(values[name]) : whole,
  );
}

function lookup(lang: string, key: string): string {
  const own = tableOf(lang);
  if (own && Object.prototype.hasOwnProperty.call(own, key)) return own[key]!;
  if (Object.prototype.hasOwnProperty.call(en, key)) return (en as Record<string, string>)[key]!;
  return key;
}

/** The text of `key` in the current language with its placeholders filled. */
export function translate(key: Key, values?: Values): string {
  return fill(lookup(current, key), values);
}

export type Translate = typeof translate;

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** `t` for a view; the view redraws whenever the language changes. */
export function useTranslation(): { t: Translate; lang: string } {
  const lang = useSyncExternalStore(subscribe, currentLanguage, currentLanguage);
  // A fresh function per language so memoised children see the change.
  return { t: translateFor(lang), lang };
}

const boundCache = new Map<string, Translate>();
function translateFor(lang: string): Translate {
  let bound = boundCache.get(lang);
  if (!bound) {
    bound = (key, values) => fill(lookup(lang, key), values);
    boundCache.set(lang, bound);
  }
  return bound;
}

/** The error as text: a command's error string itself, any other failure its own text. */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return String(error);
  if (error === undefined) return "undefined";
  try {
    return JSON.stringify(error) ?? String(error);
  } catch {
    return String(error);
  }
}

/**
 * The message a wallet view shows for a failed command: the translation of "err." + code where the
 * tables have one, else the code itself. A leading "...Error:" on the first line is cut off first.
 */
export function errorMessage(error: unknown): string {
  let text = errorText(error);
  const lineEnd = text.indexOf("\n");
  const firstLine = lineEnd < 0 ? text : text.slice(0, lineEnd);
  const marker = firstLine.lastIndexOf("Error:");
  if (marker >= 0) text = text.slice(marker + "Error:".length).replace(/^\s+/, "");
  const code = text.trim();
  const key = `err.${code}`;
  return Object.prototype.hasOwnProperty.call(en, key) ? translate(key) : code;
}
