// The colour theme: a stored choice of dark, light or auto, applied as data-theme on <html>.
import { readSetting, writeSetting } from "../lib/storage";

export type ThemeSetting = "dark" | "light" | "auto";
export type AppliedTheme = "dark" | "light";

export const THEME_KEY = "vevozodid.theme";
const LIGHT_QUERY = "(prefers-color-scheme: light)";

function lightQuery(): MediaQueryList | null {
  try {
    return typeof window.matchMedia === "function" ? window.matchMedia(LIGHT_QUERY) : null;
  } catch {
    return null;
  }
}

/** The stored choice; anything unknown counts as "auto". */
export function readTheme(): ThemeSetting {
  const stored = readSetting(THEME_KEY);
  return stored === "dark" || stored === "light" || stored === "auto" ? stored : "auto";
}

export function resolveTheme(setting: ThemeSetting): AppliedTheme {
  if (setting !== "auto") return setting;
  return lightQuery()?.matches ? "light" : "dark";
}

export function applyTheme(setting: ThemeSetting): void {
  document.documentElement.setAttribute("data-theme", resolveTheme(setting));
}

export function setTheme(setting: ThemeSetting): void {
  writeSetting(THEME_KEY, setting);
  applyTheme(setting);
}

/** Applies the stored theme and follows the system while it is "auto"; returns the stopper. */
export function watchSystemTheme(): () => void {
  applyTheme(readTheme());
  const query = lightQuery();
  if (!query) return () => {};
  const onChange = () => {
    if (readTheme() === "auto") applyTheme("auto");
  };
  query.addEventListener("change", onChange);
  return () => query.removeEventListener("change", onChange);
}
