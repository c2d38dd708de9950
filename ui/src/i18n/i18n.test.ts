import { afterEach, describe, expect, it, vi } from "vitest";
import { LANGUAGES, LANGUAGE_KEY, currentLanguage, errorMessage, initialLanguage, setLanguage, tableOf, translate } from ".";
import { en } from "./locales/en";

const placeholders = (text: string) => [...text.matchAll(/\{\{(\w+)\}\}/g)].map((m) => m[1]).sort();
const englishKeys = Object.keys(en);

afterEach(() => {
  setLanguage("en");
  localStorage.clear();
});

describe("tables", () => {
  it("English has the 375 keys by prefix", () => {
    const counts: Record<string, number> = {};
    for (const key of englishKeys) counts[key.split(".")[0]!] = (counts[key.split(".")[0]!] ?? 0) + 1;
    expect(englishKeys).toHaveLength(375);
    expect(counts).toEqual({
      nav: 2, sidebar: 10, wallet: 7, settings: 35, theme: 3, val: 6, common: 9, w: 87, eq: 2, conv: 25,
      lf: 7, pl: 3, clip: 10, pb: 3, radio: 7, lib: 12, np: 24, npf: 4, wxk: 8, mek: 2, mini: 1, pair: 7,
      ob: 18, kbd: 16, lyr: 23, tap: 8, err: 19, a11y: 17,
    });
  });

  it.each(LANGUAGES.map((l) => l.code))("%s has every key, in order, with the same placeholders", (code) => {
    const table = tableOf(code)!;
    expect(Object.keys(table)).toEqual(englishKeys);
    for (const key of englishKeys) {
      expect.soft(placeholders(table[key]!), `${code} ${key}`).toEqual(placeholders(en[key as keyof typeof en]));
      expect.soft(table[key]!.trim(), `${code} ${key}`).not.toBe("");
    }
  });

  it("the placeholder keys are the ones callers fill", () => {
    const withValues = englishKeys.filter((k) => placeholders(en[k as keyof typeof en]).length > 0);
    expect(withValues.sort()).toEqual(
      [
        "w.words", "w.walletCount", "w.minutesN", "w.restoredN", "lib.tracksN", "lib.playlistsN", "conv.convertGated",
        "w.backupDesc", "w.sendAsset", "w.amountDecimals", "w.sendNote", "w.insufficientBalance", "w.insufficientGas", "w.backupCardDesc",
        "w.backedUpTo", "conv.savedGated", "conv.savedOpen", "clip.saved", "conv.folderDone", "clip.exportFailed",
        "radio.playbackFailed", "pb.repeat", "wxk.gatedToWallet", "tap.tapped", "a11y.wordN",
      ].sort(),
    );
  });
});

describe("lookup", () => {
  it("fills placeholders verbatim and leaves unknown keys as themselves", () => {
    expect(translate("w.restoredN", { n: 3 })).toBe("Restored 3 wallet(s).");
    expect(translate("tap.tapped", { done: 2, total: 5 })).toBe("2/5 tapped");
    expect(translate("clip.exportFailed", { e: "<b>{{x}}</b>" })).toBe("Export failed: <b>{{x}}</b>");
    expect(translate("nope.missing")).toBe("nope.missing");
  });

  it("switching language changes texts at once, is stored, and notifies", () => {
    setLanguage("de");
    expect(translate("sidebar.nowplaying")).toBe("Läuft gerade");
    expect(localStorage.getItem(LANGUAGE_KEY)).toBe("de");
    expect(initialLanguage()).toBe("de");
  });

  it("an unknown stored code stays current and falls back to English", () => {
    setLanguage("xx");
    expect(currentLanguage()).toBe("xx");
    expect(translate("sidebar.radio")).toBe("Radio");
  });

  it("the document's language follows the language its texts are in", () => {
    expect(document.documentElement.lang).toBe("en");
    setLanguage("ja");
    expect(document.documentElement.lang).toBe("ja");
    setLanguage("xx");
    expect(document.documentElement.lang).toBe("en");
  });

  it("unreadable storage gives English", () => {
    const spy = vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    expect(initialLanguage()).toBe("en");
    spy.mockRestore();
  });
});

describe("errorMessage", () => {
  it.each([
    ["WRONG_PASSWORD", "Wrong password."],
    ["Error: WRONG_PASSWORD", "Wrong password."],
    ["  LOCKED  ", "Unlock the vault first."],
    ["KEYSTORE_ERROR", "KEYSTORE_ERROR"],
    ["NOT_ZOVEZADA", "NOT_ZOVEZADA"],
    ["CANCELLED", "CANCELLED"],
    ["ESTIMATE_FAILED: execution reverted: {\"code\":3}", "ESTIMATE_FAILED: execution reverted: {\"code\":3}"],
    ["Error: TypeError:   NO_WALLET", "No wallet found."],
    ["something failed\nError: LOCKED", "something failed\nError: LOCKED"],
  ])("%j → %j", (input, shown) => expect(errorMessage(input)).toBe(shown));

  it.each(LANGUAGES.map((l) => l.code))("%s names the restore's limit of 1000 wallets", (code) => {
    setLanguage(code);
    const shown = errorMessage("TOO_MANY_WALLETS");
    expect(shown).not.toBe("TOO_MANY_WALLETS");
    expect(shown).toContain("1000");
  });

  it("an Error object counts with its 'Error:' prefix; the language is the current one", () => {
    expect(errorMessage(new Error("BAD_AMOUNT"))).toBe("Enter a valid amount.");
    setLanguage("fr");
    expect(errorMessage("WRONG_PASSWORD")).toBe("Mot de passe incorrect.");
  });
});
