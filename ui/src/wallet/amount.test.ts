import { describe, expect, it } from "vitest";
import { amountInput, formatAmount, isPositiveAmount, localAmount, maxAmount, readAmount } from "./amount";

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

  it.each([
    ["0.1", true],
    ["3", true],
    ["", false],
    ["0", false],
    ["0.0", false],
  ])("%s is positive: %s", (text, positive) => expect(isPositiveAmount(text)).toBe(positive));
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
