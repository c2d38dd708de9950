import { describe, expect, it } from "vitest";
import { createMuteToggle, shortcutFor, steppedVolume, type KeyPress } from "./shortcuts";

const input = document.createElement("input");
const textarea = document.createElement("textarea");
const select = document.createElement("select");
const slider = document.createElement("div");
slider.setAttribute("role", "slider");
const body = document.body;

function press(key: string, mods: Partial<KeyPress> = {}, target: EventTarget = body): KeyPress {
  const code = key === " " ? "Space" : key.length === 1 ? `Key${key.toUpperCase()}` : key;
  return { key, code, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, target, ...mods };
}
const ctrl = { ctrlKey: true };

describe("shortcutFor", () => {
  it.each([
    ["Space", press(" "), "playPause"],
    ["Shift+Space in a text area (only inputs keep Space)", press(" ", { shiftKey: true }, textarea), "playPause"],
    ["→", press("ArrowRight"), "next"],
    ["←", press("ArrowLeft"), "prev"],
    ["↑", press("ArrowUp"), "volumeUp"],
    ["↓", press("ArrowDown"), "volumeDown"],
    ["m", press("m"), "mute"],
    ["M", press("M", { shiftKey: true }), "mute"],
    ["Ctrl+F", press("f", ctrl), "fullScreen"],
    ["Cmd+Shift+F", press("F", { metaKey: true, shiftKey: true }), "fullScreen"],
    ["Ctrl+M", press("m", ctrl), "mini"],
    ["Ctrl+L", press("l", ctrl), "library"],
    ["Cmd+R", press("r", { metaKey: true }), "radio"],
    ["Ctrl+,", press(",", ctrl), "settings"],
    ["Ctrl+Q", press("q", ctrl), "quit"],
    ["Ctrl+M in a text area", press("m", ctrl, textarea), "mini"],
    ["m on a slider (it steps with the arrows only)", press("m", {}, slider), "mute"],
    ["Space on a slider", press(" ", {}, slider), "playPause"],
    ["F5 a control already acted on", press("F5", { defaultPrevented: true }), "swallow"],
  ])("%s", (_, event, action) => expect(shortcutFor(event)).toBe(action));

  it.each([
    ["F5", press("F5")],
    ["Ctrl+F5 in an input", press("F5", ctrl, input)],
    ["Ctrl+Shift+R", press("R", { ctrlKey: true, shiftKey: true })],
    ["Ctrl+W", press("w", ctrl)],
    ["Ctrl+P in an input", press("p", ctrl, input)],
    ["Ctrl+plus", press("+", { ctrlKey: true, shiftKey: true })],
    ["Ctrl+=", press("=", ctrl)],
    ["Ctrl+minus", press("-", ctrl)],
    ["Ctrl+0", press("0", ctrl)],
    ["Ctrl+numpad plus", { ...press("+", ctrl), code: "NumpadAdd" }],
  ])("the web view's own key %s is swallowed", (_, event) => expect(shortcutFor(event)).toBe("swallow"));

  it.each([
    ["Space in an input", press(" ", {}, input)],
    ["Ctrl+F in an input", press("f", ctrl, input)],
    ["Ctrl+R in an input", press("r", ctrl, input)],
    ["m in a text area", press("m", {}, textarea)],
    ["→ in a text area", press("ArrowRight", {}, textarea)],
    ["↓ on a selector", press("ArrowDown", {}, select)],
    ["Space on a selector (it opens its list)", press(" ", {}, select)],
    ["↑ on a slider", press("ArrowUp", {}, slider)],
    ["→ on a slider", press("ArrowRight", {}, slider)],
    ["→ a control already acted on", press("ArrowRight", { defaultPrevented: true })],
    ["Alt+←", press("ArrowLeft", { altKey: true })],
    ["Ctrl+Alt+M", press("m", { ctrlKey: true, altKey: true })],
    ["Ctrl+/ (the overlay's own)", press("/", ctrl)],
    ["a plain letter", press("k")],
  ])("%s is not a shortcut", (_, event) => expect(shortcutFor(event)).toBeNull());
});

describe("volume keys", () => {
  it("steps stay inside 0 and 1 without drift", () => {
    let v = 0.8;
    for (let i = 0; i < 3; i++) v = steppedVolume(v, 1);
    expect(v).toBe(0.95);
    expect(steppedVolume(steppedVolume(v, 1), 1)).toBe(1);
    expect(steppedVolume(0.02, -1)).toBe(0);
    expect(steppedVolume(0.3, -1)).toBe(0.25);
  });

  it("unmuting brings back the level before muting, or the default after muting at zero", () => {
    const mute = createMuteToggle(0.8);
    expect(mute(0.35)).toBe(0);
    expect(mute(0)).toBe(0.35);
    expect(createMuteToggle(0.8)(0)).toBe(0.8);
  });
});
