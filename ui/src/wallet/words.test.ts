import { describe, expect, it } from "vitest";
import { emptyWords, pastedWords, suggestionsFor, typedWord } from "./words";

const PHRASE24 = Array.from({ length: 24 }, (_, i) => `word${String.fromCharCode(97 + i)}`).join(" ");

describe("typing into a cell", () => {
  it.each([
    ["Abandon", "abandon"],
    ["ab4 c!d", "abcd"],
    ["ÄBC", "bc"],
  ])("%j is kept as %j", (typed, kept) => expect(typedWord(typed)).toBe(kept));
});

describe("pasting into a cell", () => {
  it("spreads a 24-word phrase over a 12-word grid from cell 1 and drops the rest", () => {
    const words = pastedWords(emptyWords(12), 0, PHRASE24)!;
    expect(words).toEqual(PHRASE24.split(" ").slice(0, 12).map(typedWord));
  });

  it("fills from the cell pasted into to the end, cleaning each piece", () => {
    const before = emptyWords(24);
    before[0] = "keep";
    const words = pastedWords(before, 4, `  ${PHRASE24.toUpperCase()}\n`)!;
    expect(words.slice(0, 4)).toEqual(["keep", "", "", ""]);
    expect(words.slice(4)).toEqual(PHRASE24.split(" ").slice(0, 20).map(typedWord));
  });

  it.each(["single", "  Word1  ", ""])("treats %j as typing", (text) => {
    expect(pastedWords(emptyWords(12), 0, text)).toBeNull();
  });
});

describe("suggestions", () => {
  const list = ["abandon", "ability", "able", "about", "above", "absent", "absorb", "abstract", "absurd", "abuse", "zoo"];
  it("lists at most 8 words starting with the text, in list order", () => {
    expect(suggestionsFor("ab", list)).toEqual(list.slice(0, 8));
    expect(suggestionsFor("abs", list)).toEqual(["absent", "absorb", "abstract", "absurd"]);
    expect(suggestionsFor("", list)).toEqual([]);
    expect(suggestionsFor("q", list)).toEqual([]);
  });
});
