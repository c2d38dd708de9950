import { describe, expect, it } from "vitest";
import {
  currentLineIndex,
  isSectionLine,
  karaokeFraction,
  lineStarts,
  parseLyricsText,
  seekTarget,
} from "./lyricsText";

describe("time tags", () => {
  it.each([
    ["[1:02.5] x", 62500, "x"],
    ["[01:02:50] x", 62500, "x"],
    ["[01:02.050] x", 62050, "x"],
    ["[01:02.05] x", 62050, "x"],
    ["[01:02.123] x", 62123, "x"],
    ["[01:02] x", 62000, "x"],
    ["[00:00.00]", 0, ""],
    ["[99:59.99] end", 5999990, "end"],
    ["  [00:03.00]  padded  ", 3000, "padded"],
    // Only the first tag is read; the second stays in the text.
    ["[00:01.00][00:05.00] twice", 1000, "[00:05.00] twice"],
    ["[00:01.00]no space", 1000, "no space"],
  ])("%j starts at %i ms with text %j", (line, startMs, text) => {
    expect(parseLyricsText(line)).toEqual({ lines: [{ startMs, text }], synced: true });
  });

  it.each([
    "[1:2.5] seconds need two digits",
    "[001:02.00] at most two minute digits",
    "[01:02.1234] at most three fraction digits",
    "[01:02,50] comma",
    "(01:02.50) round brackets",
    "words [01:02.50] later",
  ])("%j is not a tag", (line) => {
    expect(parseLyricsText(line)).toEqual({ lines: [{ startMs: null, text: line }], synced: false });
  });
});

describe("synced or plain: the 50 % rule", () => {
  const text = (tagged: number) =>
    Array.from({ length: 10 }, (_, i) => (i < tagged ? `[00:${String(10 + i)}.00] line ${i}` : `line ${i}`)).join(
      "\n\n",
    );

  it("half the non-blank lines tagged is synced and keeps only the tagged lines", () => {
    const doc = parseLyricsText(text(5));
    expect(doc.synced).toBe(true);
    expect(doc.lines.map((l) => l.text)).toEqual(["line 0", "line 1", "line 2", "line 3", "line 4"]);
  });

  it("fewer than half is plain text with every line, blank ones included, untrimmed", () => {
    const doc = parseLyricsText(text(4));
    expect(doc.synced).toBe(false);
    expect(doc.lines).toHaveLength(19);
    expect(doc.lines[1]).toEqual({ startMs: null, text: "" });
    expect(doc.lines[0]).toEqual({ startMs: null, text: "[00:10.00] line 0" });
  });

  it("blank lines do not count, CRLF splits like LF, and lines sort stably by start", () => {
    const doc = parseLyricsText("[00:09.00] b\r\n   \r\n[00:02.00] a\r\n\t\r\n[00:09.00] c\r\nuntagged");
    expect(doc).toEqual({
      synced: true,
      lines: [
        { startMs: 2000, text: "a" },
        { startMs: 9000, text: "b" },
        { startMs: 9000, text: "c" },
      ],
    });
  });

  it("plain text and empty text are not synced", () => {
    expect(parseLyricsText("just words\n  more  ")).toEqual({
      synced: false,
      lines: [
        { startMs: null, text: "just words" },
        { startMs: null, text: "  more  " },
      ],
    });
    expect(parseLyricsText("")).toEqual({ synced: false, lines: [{ startMs: null, text: "" }] });
  });
});

describe("start times", () => {
  const plain = (...texts: string[]) => texts.map((text) => ({ startMs: null, text }));

  it.each([
    ["1, 3 and 0 words on 40 s", plain("one", "three words here", "   "), 40, [0, 10000, 40000]],
    ["section lines weigh nothing", plain("[Chorus]", "a b", "[Verse]", "c d"), 8, [0, 0, 4000, 4000]],
    ["unknown duration puts every line at 0", plain("a", "b c"), 0, [0, 0]],
    ["only blank lines", plain("", " "), 30, [0, 0]],
    ["words split on any white space", plain("a\u00a0b\u3000c", "d"), 4, [0, 3000]],
  ])("%s", (_name, lines, duration, starts) => {
    expect(lineStarts(lines, false, duration)).toEqual(starts);
  });

  it("synced lines keep their own starts whatever the duration", () => {
    expect(lineStarts([{ startMs: 1500, text: "a" }, { startMs: 700, text: "b" }], true, 100)).toEqual([1500, 700]);
  });

  it("the last line is current on a track of unknown duration", () => {
    const starts = lineStarts(plain("a", "b", "c"), false, 0);
    expect(currentLineIndex(starts, 0, 0)).toBe(2);
  });

  it.each([
    ["[A]", true],
    ["[]", true],
    [" [A]", false],
    ["[A] x", false],
    ["[", false],
  ])("%j is a section line: %s", (text, section) => {
    expect(isSectionLine(text)).toBe(section);
  });
});

describe("current line, offsets and seek targets", () => {
  const starts = [0, 5000, 9600, 12000];

  it.each([
    // position s, offset ms, current index
    [0, 0, 0],
    [4.999, 0, 0],
    [5, 0, 1],
    [10, 0, 2],
    [10, 500, 1], // shown later: 9.6 s is not yet current at 10.0 s
    [9.2, -400, 2], // shown earlier
    [60, 0, 3],
  ])("at %f s with offset %i the current line is %i", (position, offset, index) => {
    expect(currentLineIndex(starts, position, offset)).toBe(index);
  });

  it("before the first start and without lines the current line is 0", () => {
    expect(currentLineIndex([2000, 3000], 1, 0)).toBe(0);
    expect(currentLineIndex([], 10, 0)).toBe(0);
  });

  it.each([
    [9600, 500, 10.1],
    [9600, 0, 9.6],
    [1000, -2000, 0],
    [0, 0, 0],
  ])("a line at %i ms with offset %i seeks to %f s", (start, offset, seconds) => {
    expect(seekTarget(start, offset)).toBeCloseTo(seconds, 9);
  });
});

describe("karaoke fraction", () => {
  it.each([
    // starts, current, position s, offset ms, fraction
    [[0, 4000], 0, 1, 0, 0.25],
    [[0, 4000], 0, 2, 1000, 0.25],
    [[1000, 4000], 0, 0.5, 0, 0], // before the line: clamped to 0
    [[0, 4000], 0, 5, 0, 1], // past the end: clamped to 1
    [[0, 4000], 1, 5.5, 0, 0.5], // the last line sweeps over 3 s
    [[0, 4000], 1, 7, 0, 1],
    [[2000, 2000, 5000], 0, 2.5, 0, 0], // a successor with the same start
    [[], 0, 1, 0, 0],
  ])("starts %j, line %i at %f s, offset %i: %f", (starts, current, position, offset, fraction) => {
    expect(karaokeFraction(starts, current, position, offset)).toBeCloseTo(fraction, 9);
  });
});
