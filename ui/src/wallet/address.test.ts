import { describe, expect, it } from "vitest";
import { isAddress, shortAddress } from "./address";

const A = "0x" + "aB".repeat(20);

describe("addresses", () => {
  it.each([
    [A, "0xaBaB…aBaB"],
    ["0x12345678ab", "0x12345678ab"],
    ["0x12345678abc", "0x1234…8abc"],
  ])("shortAddress(%s) = %s", (text, short) => expect(shortAddress(text)).toBe(short));

  it.each([
    [A, true],
    [`  ${A}\t`, true],
    ["0X" + "ab".repeat(20), false],
    ["0x" + "a".repeat(39), false],
    ["0x" + "a".repeat(41), false],
    ["0x" + "g".repeat(40), false],
  ])("isAddress(%j) = %s", (text, valid) => expect(isAddress(text)).toBe(valid));
});
