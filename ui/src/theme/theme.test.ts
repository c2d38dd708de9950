import { beforeEach, describe, expect, it } from "vitest";
import { settle } from "../test/fakeBridge";
import { THEME_KEY, applyTheme, readTheme, resolveTheme, setTheme, watchSystemTheme } from "./theme";

beforeEach(() => localStorage.clear());

describe("theme", () => {
  let light = false;
  const changeListeners = new Set<() => void>();
  beforeEach(() => {
    light = false;
    changeListeners.clear();
    window.matchMedia = ((query: string) => ({
      get matches() {
        return query === "(prefers-color-scheme: light)" && light;
      },
      addEventListener: (_: string, fn: () => void) => changeListeners.add(fn),
      removeEventListener: (_: string, fn: () => void) => changeListeners.delete(fn),
    })) as unknown as typeof window.matchMedia;
  });
  const flipSystem = (toLight: boolean) => {
    light = toLight;
    changeListeners.forEach((fn) => fn());
  };
  const applied = () => document.documentElement.getAttribute("data-theme");

  it("an unknown stored value is auto; choosing light stores and applies it", () => {
    localStorage.setItem(THEME_KEY, "blue");
    expect(readTheme()).toBe("auto");
    expect(resolveTheme("auto")).toBe("dark");
    setTheme("light");
    expect(localStorage.getItem(THEME_KEY)).toBe("light");
    expect(applied()).toBe("light");
  });

  it("follows the system only while the setting is auto, until stopped", async () => {
    applyTheme("dark");
    const stop = watchSystemTheme(); // nothing stored: auto
    expect(applied()).toBe("dark");
    flipSystem(true);
    expect(applied()).toBe("light");
    setTheme("dark");
    flipSystem(false);
    flipSystem(true);
    expect(applied()).toBe("dark");
    setTheme("auto");
    stop();
    flipSystem(false);
    await settle();
    expect(applied()).toBe("light");
  });

  it("without the query facility auto is dark; a failing storage still changes the page", () => {
    window.matchMedia = undefined as unknown as typeof window.matchMedia;
    expect(resolveTheme("auto")).toBe("dark");
    const setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = () => {
      throw new DOMException("quota", "QuotaExceededError");
    };
    try {
      setTheme("light");
    } finally {
      Storage.prototype.setItem = setItem;
    }
    expect(applied()).toBe("light");
    expect(readTheme()).toBe("auto");
  });
});
