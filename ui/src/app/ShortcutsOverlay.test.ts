import { describe, expect, it } from "vitest";
import { optionAfterKey } from "../wallet/NetworkPicker";
import { scrollStep } from "./ShortcutsOverlay";

describe("keys of the shortcuts card and the network list", () => {
  it.each([
    ["ArrowDown", 40],
    ["ArrowUp", -40],
    ["PageDown", 270],
    ["PageUp", -270],
    ["End", 900],
    ["Home", -900],
    ["Enter", null],
    [" ", null],
  ])("%s scrolls a card showing 300 of 900 px by %s", (key, by) => {
    expect(scrollStep(key, 300, 900)).toBe(by);
  });

  it.each([
    ["ArrowDown", 0, 1],
    ["ArrowDown", 1, 0],
    ["ArrowUp", 0, 1],
    ["Home", 1, 0],
    ["End", 0, 1],
    ["Enter", 0, null],
  ])("%s from option %i of two moves to %s", (key, at, next) => {
    expect(optionAfterKey(key, at, 2)).toBe(next);
  });

  it("an empty list has nowhere to go", () => {
    expect(optionAfterKey("ArrowDown", 0, 0)).toBeNull();
  });
});
