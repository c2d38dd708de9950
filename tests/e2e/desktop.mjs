// The X desktop around the program: a window manager, windows found by title, their geometry, and
// a pointer moved by xdotool where WebDriver cannot reach (other windows, native drags).
import { spawn, execFileSync } from "node:child_process";
import { setTimeout as sleep } from "node:timers/promises";

export const xdo = (...args) => execFileSync("xdotool", args.map(String), { encoding: "utf8" }).trim();

export async function waitUntil(check, what, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

// xwininfo, not xdotool: under a reparenting window manager only it gives the client area's place.
export function geometry(id) {
  const text = execFileSync("xwininfo", ["-id", id], { encoding: "utf8" });
  const value = (label) => Number(text.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  return { x: value("Absolute upper-left X"), y: value("Absolute upper-left Y"), width: value("Width"), height: value("Height") };
}

// The first shown window whose title matches, once there is one.
export const findWindow = (title, ...filter) =>
  waitUntil(() => {
    try {
      return xdo("search", "--onlyvisible", ...filter, "--name", title).split("\n")[0];
    } catch {
      return "";  // none yet
    }
  }, `a window titled ${title}`);

// Starts openbox and waits until it manages the screen; the caller kills the returned process. One
// that ends before it manages the screen is started once more, then its own words are the error.
export async function startWindowManager() {
  const managing = () => {
    try {
      return execFileSync("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"], { encoding: "utf8" }).includes("window id");
    } catch {
      return false;
    }
  };
  for (let attempt = 1; ; attempt++) {
    const wm = spawn("openbox", ["--sm-disable"], { stdio: ["ignore", "ignore", "pipe"] });
    let said = "";
    wm.stderr.on("data", (chunk) => (said += chunk));
    const ended = () => wm.exitCode !== null || wm.signalCode !== null;
    const outcome = await waitUntil(() => (managing() ? "managed" : ended() ? "ended" : ""), "the window manager");
    if (outcome === "managed") return wm;
    if (attempt === 2) throw new Error(`the window manager ended before it managed the screen: ${said.trim()}`);
  }
}

// The shown dialog: a window transient for another one, focused once it is viewable and has the
// input focus; typing into it and pressing keys there.
export async function dialogWindow() {
  const dialog = await waitUntil(() => {
    const ids = execFileSync("xdotool", ["search", "--onlyvisible", "--name", "."], { encoding: "utf8" }).trim().split("\n");
    return ids.find((id) => execFileSync("xprop", ["-id", id, "WM_TRANSIENT_FOR"], { encoding: "utf8" }).includes("window id #"));
  }, "a dialog window transient for another window");
  let seen = "";
  await waitUntil(() => {
    const info = execFileSync("xwininfo", ["-id", dialog], { encoding: "utf8" });
    seen = info.match(/Map State: (\w+)/)?.[1] ?? "no map state";
    if (seen !== "IsViewable") return false;
    try {
      execFileSync("xdotool", ["windowfocus", "--sync", dialog], { timeout: 2000 });
    } catch {
      return false;  // not focusable yet: tried again
    }
    seen = `viewable, focus on ${xdo("getwindowfocus")}`;
    return xdo("getwindowfocus") === dialog;
  }, `the dialog ${dialog} to be viewable and focused`).catch((error) => {
    throw new Error(`${error.message} (last: ${seen})`);
  });
  return dialog;
}

export const typeInto = (dialog, text) => execFileSync("xdotool", ["type", "--window", dialog, "--delay", "5", text]);
export const press = (dialog, key) => execFileSync("xdotool", ["key", "--window", dialog, key]);
