// The main window's keyboard shortcuts: the reference list the overlay shows, and the key press
// each action answers to. Keys the web view would otherwise act on itself (reload, close, print,
// zoom) are swallowed wherever the focus is, so no key combination reloads the page and loses the
// queue.
import type { TranslationKey } from "../i18n";

export interface ShortcutEntry {
  keys: string;
  label: TranslationKey;
  section: TranslationKey;
}

export const SHORTCUTS: readonly ShortcutEntry[] = [
  { keys: "Space", label: "kbd.playPause", section: "kbd.secPlayback" },
  { keys: "→", label: "kbd.next", section: "kbd.secPlayback" },
  { keys: "←", label: "kbd.prev", section: "kbd.secPlayback" },
  { keys: "↑ / ↓", label: "kbd.volume", section: "kbd.secPlayback" },
  { keys: "M", label: "kbd.mute", section: "kbd.secPlayback" },
  { keys: "Cmd / Ctrl + F", label: "kbd.fullscreen", section: "kbd.secView" },
  { keys: "Cmd / Ctrl + M", label: "kbd.mini", section: "kbd.secView" },
  { keys: "Cmd / Ctrl + L", label: "kbd.focusLibrary", section: "kbd.secView" },
  { keys: "Cmd / Ctrl + R", label: "kbd.openRadio", section: "kbd.secView" },
  { keys: "Cmd / Ctrl + ,", label: "settings.title", section: "kbd.secApp" },
  { keys: "Cmd / Ctrl + /", label: "kbd.showOverlay", section: "kbd.secApp" },
  { keys: "Cmd / Ctrl + Q", label: "kbd.quit", section: "kbd.secApp" },
];

/** The list grouped by section, sections in the order they first appear. */
export function shortcutSections(): { section: TranslationKey; entries: ShortcutEntry[] }[] {
  const sections: { section: TranslationKey; entries: ShortcutEntry[] }[] = [];
  for (const entry of SHORTCUTS) {
    const found = sections.find((s) => s.section === entry.section);
    if (found) found.entries.push(entry);
    else sections.push({ section: entry.section, entries: [entry] });
  }
  return sections;
}

export type ShortcutAction =
  | "playPause"
  | "next"
  | "prev"
  | "volumeUp"
  | "volumeDown"
  | "mute"
  | "fullScreen"
  | "mini"
  | "library"
  | "radio"
  | "settings"
  | "quit"
  /** A key of the web view's own (reload, close, print, zoom): nothing happens. */
  | "swallow";

export type KeyPress = Pick<KeyboardEvent, "key" | "code" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey" | "target"> &
  Partial<Pick<KeyboardEvent, "defaultPrevented">>;

const COMMAND_KEYS: Readonly<Record<string, ShortcutAction>> = {
  f: "fullScreen",
  m: "mini",
  l: "library",
  r: "radio",
  ",": "settings",
  q: "quit",
};

const ZOOM_KEYS = new Set(["+", "=", "-", "_", "0"]);
const ZOOM_CODES = new Set(["NumpadAdd", "NumpadSubtract", "Numpad0"]);

function isWebViewKey(e: KeyPress, command: boolean, key: string): boolean {
  if (e.key === "F5") return true;
  if (!command) return false;
  if (key === "r" && e.shiftKey) return true;
  return key === "w" || key === "p" || ZOOM_KEYS.has(e.key) || ZOOM_CODES.has(e.code);
}

/** Fields where plain keys (letters, arrows) belong to the field. */
function isTextField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement ||
    target instanceof HTMLSelectElement || target.isContentEditable;
}

// Widgets that move their own value or selection with the arrow keys.
const ARROW_ROLES = new Set(["slider", "spinbutton", "scrollbar", "listbox", "menu", "menubar", "radiogroup", "tablist", "tree", "grid", "combobox"]);

function usesArrows(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  const role = target.getAttribute("role");
  return role !== null && ARROW_ROLES.has(role);
}

/**
 * The action of a key press on the main window, or null when it is not a shortcut. A key the
 * focused control already acted on is its own. Space and the Cmd/Ctrl shortcuts leave an `input`
 * element its keys, and Space leaves a selector its own; the arrows and M leave them to every text
 * field and selector, and the arrows to sliders and the other widgets that step with them; the web
 * view's own keys are swallowed everywhere.
 */
export function shortcutFor(e: KeyPress): ShortcutAction | null {
  const command = e.ctrlKey || e.metaKey;
  const key = e.key.toLowerCase();
  if (isWebViewKey(e, command, key)) return "swallow";
  if (e.defaultPrevented || e.target instanceof HTMLInputElement) return null;
  if (e.code === "Space") return e.target instanceof HTMLSelectElement ? null : "playPause";
  if (command) return e.altKey ? null : (COMMAND_KEYS[key] ?? null);
  if (e.altKey || isTextField(e.target)) return null;
  if (e.key.startsWith("Arrow") && usesArrows(e.target)) return null;
  switch (e.key) {
    case "ArrowRight":
      return "next";
    case "ArrowLeft":
      return "prev";
    case "ArrowUp":
      return "volumeUp";
    case "ArrowDown":
      return "volumeDown";
    case "m":
    case "M":
      return "mute";
    default:
      return null;
  }
}

export const VOLUME_STEP = 0.05;

/** One arrow step of the volume, kept inside [0, 1] and free of rounding drift. */
export function steppedVolume(volume: number, direction: 1 | -1): number {
  return Math.min(1, Math.max(0, Math.round((volume + direction * VOLUME_STEP) * 100) / 100));
}

/** Mute and unmute: muting remembers the level that unmuting brings back. */
export function createMuteToggle(fallback = 0.8): (volume: number) => number {
  let before = fallback;
  return (volume) => {
    if (volume > 0) {
      before = volume;
      return 0;
    }
    return before > 0 ? before : fallback;
  };
}
