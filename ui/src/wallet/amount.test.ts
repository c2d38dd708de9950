import { describe, expect, it } from "vitest";
import { amountInput, formatAmount, isPositiveAmount, maxAmount } from "./amount";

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
  it.each([
    ["0,5", "0.5"],
    ["1.234,5", "1.234.5"],
    ["1.5 POL", "1.5"],
    ["-2e3", "23"],
  ])("keeps digits and points of %s, a comma as the point", (typed, kept) => expect(amountInput(typed)).toBe(kept));

  it.each([
    ["0.1", true],
    ["3", true],
    ["", false],
    [".", false],
    ["0", false],
    ["0.0", false],
    ["1.2.3", false],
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
