import { describe, expect, it } from "vitest";
import { ROW_HEIGHT, visibleRows } from "./LocalFilesView";

describe("rows mounted for the list's place in the window", () => {
  it.each([
    { name: "at the top: the rows in a 440 px window and eight more", count: 5000, top: 0, height: 440, range: { first: 0, end: 18 } },
    { name: "below a header: the rows that reach into the window", count: 5000, top: 120, height: 440, range: { first: 0, end: 16 } },
    { name: "scrolled to row 100: eight rows each side", count: 5000, top: -100 * ROW_HEIGHT, height: 440, range: { first: 92, end: 118 } },
    { name: "half a row scrolled: the cut row stays", count: 5000, top: -(100 * ROW_HEIGHT + 22), height: 440, range: { first: 92, end: 119 } },
    { name: "a short list: all of it", count: 3, top: 0, height: 800, range: { first: 0, end: 3 } },
    { name: "near the end: up to the last row", count: 200, top: -195 * ROW_HEIGHT, height: 440, range: { first: 187, end: 200 } },
    { name: "the list below the window: only the overscan", count: 5000, top: 1000, height: 800, range: { first: 0, end: 8 } },
    { name: "scrolled past a list that shrank: nothing", count: 10, top: -5000, height: 440, range: { first: 10, end: 10 } },
  ])("$name", ({ count, top, height, range }) => expect(visibleRows(count, top, height)).toEqual(range));
});
