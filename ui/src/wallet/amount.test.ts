import { describe, expect, it } from "vitest";
import { LANGUAGES } from "../i18n";
import {
  amountInput,
  checkAmount,
  decimalsOf,
  formatAmount,
  localAmount,
  maxAmount,
  readAmount,
  shownAmount,
  walletAmount,
} from "./amount";

describe("formatAmount", () => {
  it.each([
    ["1.1234567", "1.123456"],
    ["5.0000001", "5"],
    ["2.10", "2.1"],
    ["42", "42"],
    ["0.000000", "0"],
    ["0.5", "0.5"],
  ])("%s → %s", (text, shown) => expect(formatAmount(text, 6)).toBe(shown));
});

describe("the amount field", () => {
  // [language, typed, what it reads as, or null for BAD_AMOUNT]
  it.each([
    ["en", "1,000", "1000"],
    ["en", "1,000.5", "1000.5"],
    ["en", "1000.25", "1000.25"],
    ["en", "0.5", "0.5"],
    ["en", ".5", "0.5"],
    ["en", "1,234,567", "1234567"],
    ["en", " 2 ", "2"],
    ["en", "1,5", null],
    ["en", "1,00", null],
    ["en", "1.000,5", null],
    ["en", ",5", null],
    ["en", "1.2.3", null],
    ["en", ".", null],
    ["en", "", null],
    ["de", "1,5", "1.5"],
    ["de", "1.000", "1000"],
    ["de", "1.000,25", "1000.25"],
    ["de", "1000", "1000"],
    ["de", "0,000001", "0.000001"],
    ["de", "1.5", null],
    ["de", "1,000.5", null],
    ["de", "1,5,0", null],
    ["ja", "1,000", "1000"],
    ["ja", "1.5", "1.5"],
    ["ja", "12,345.678", "12345.678"],
    ["ja", "1,5", null],
    ["ja", "00.5", "0.5"],
  ])("in %s %j reads as %j", (lang, typed, read) => expect(readAmount(amountInput(typed, lang), lang)).toBe(read));

  it.each([
    ["en", "1.5 POL", "1.5"],
    ["en", "-2e3", "23"],
    ["en", "1 000", "1000"],
    ["de", "1,5 POL", "1,5"],
    ["fr", "1\u202f000,5", "1\u202f000,5"],
  ])("in %s keeps the digits and number signs of %j", (lang, typed, kept) =>
    expect(amountInput(typed, lang)).toBe(kept),
  );

  it("writes a plain decimal as the language does, and a French grouping space reads", () => {
    expect(localAmount("1000.25", "de")).toBe("1000,25");
    expect(localAmount("0.5", "ja")).toBe("0.5");
    expect(readAmount("1 000,5", "fr")).toBe("1000.5");
    expect(readAmount(localAmount(maxAmount("1.123456789", null), "de"), "de")).toBe("1.12345678");
  });

});

describe("what the send form takes of an amount", () => {
  // [language, typed, decimals of the asset, what is sent or why not]: native 18, the token 6.
  it.each([
    ["en", "0.1", 18, { amount: "0.1" }],
    ["en", "3", 18, { amount: "3" }],
    ["en", "0", 18, { problem: "zero" }],
    ["en", "0.0", 18, { problem: "zero" }],
    ["en", "0.000000000000000001", 18, { amount: "0.000000000000000001" }],
    ["en", "0.0000000000000000001", 18, { problem: "tooManyDecimals" }],
    ["en", "1.0000000000000000001", 18, { problem: "tooManyDecimals" }],
    ["en", "1.0000009", 6, { problem: "tooManyDecimals" }],
    ["en", "1.000001", 6, { amount: "1.000001" }],
    ["en", "0.0000001", 6, { problem: "tooManyDecimals" }],
    ["en", "0.000000", 6, { problem: "zero" }],
    // Zeros past the asset's decimals cut nothing.
    ["en", "1.50000000", 6, { amount: "1.5" }],
    ["en", "1,000.250000", 6, { amount: "1000.25" }],
    ["de", "1.000,25", 6, { amount: "1000.25" }],
    ["de", "0,0000009", 6, { problem: "tooManyDecimals" }],
    ["de", "0,000", 18, { problem: "zero" }],
    ["fr", "1 000,000001", 6, { amount: "1000.000001" }],
    ["ja", "12,345.678", 6, { amount: "12345.678" }],
    // The token's decimals unknown: only a zero is refused.
    ["en", "1.0000009", null, { amount: "1.0000009" }],
    ["en", "0.00", null, { problem: "zero" }],
  ])("in %s %j with %s decimals: %j", (lang, typed, decimals, taken) =>
    expect(checkAmount(readAmount(amountInput(typed, lang), lang)!, decimals)).toEqual(taken),
  );

  it.each([
    ["700.000000", 6],
    ["5.000000000000000000", 18],
    ["12", 0],
    [null, null],
    ["—", null],
  ])("the decimals of %j are %j", (text, decimals) => expect(decimalsOf(text)).toBe(decimals));
});

describe("amounts as the wallet shows them", () => {
  // Balances, fees and activity as the back end answers them, Max and the placeholder.
  const ANSWERED = [
    "1234.588000000000000000",
    "0.000037000000000000",
    "2.499944123456789012",
    "1.234500",
    "1234567.891234",
    "1000000.000000",
    "0.000000",
    "42",
  ];

  it.each(LANGUAGES.map((l) => l.code))("in %s every amount shown, typed back, reads as the same number", (lang) => {
    for (const answered of ANSWERED) {
      const shown = walletAmount(answered, lang);
      expect(readAmount(amountInput(shown, lang), lang), `${lang} ${answered} shown as ${shown}`).toBe(formatAmount(answered));
    }
    const max = maxAmount("1234.567890123", "0.000021");
    expect(readAmount(amountInput(localAmount(max, lang), lang), lang), `${lang} Max`).toBe(max);
    expect(readAmount(amountInput(localAmount("0.0", lang), lang), lang), `${lang} placeholder`).toBe("0.0");
    // What the preview shows of what is sent.
    expect(readAmount(amountInput(shownAmount("1234567.000001", lang), lang), lang)).toBe("1234567.000001");
  });

  it.each([
    ["en", "1234.588000", "1,234.588"],
    ["de", "1234.588000", "1.234,588"],
    ["fr", "1234567.5", "1\u202f234\u202f567,5"],
    ["it", "0.000037000000000000", "0,000037"],
    ["ja", "1234.5", "1,234.5"],
    ["de", "42", "42"],
  ])("in %s %s is shown as %j", (lang, answered, shown) => expect(walletAmount(answered, lang)).toBe(shown));
});

describe("maxAmount", () => {
  it.each([
    // [available, fee, written]
    ["1.123456789", null, "1.12345678"],
    ["1.999999999999999999", null, "1.99999999"],
    ["2.5", "0.5", "2"],
    ["0.3", "0.1", "0.2"],
    ["1", "0.000021", "0.999979"],
    ["0.01", "0.02", "0"],
    ["0.0000001", null, "0.0000001"],
    ["0.000000001", null, "0"],
    ["0", null, "0"],
    ["12", null, "12"],
    ["not a number", null, "0"],
  ])("%s less %s → %s", (available, fee, written) => expect(maxAmount(available, fee)).toBe(written));
});
