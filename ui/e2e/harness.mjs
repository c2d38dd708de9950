// Shared set-up of the browser suites: Debian's Chromium (never a downloaded browser) in a fresh
// profile, the built pages from a loopback server, the fake bridge injected before the page loads,
// and a record of page errors and policy violations that every test checks at its end.
import { mkdtempSync, mkdirSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { installFakeBridge } from "./fake-bridge.mjs";
import { startServer } from "./server.mjs";

const here = dirname(fileURLToPath(import.meta.url));
export const DIST = resolve(process.env.VZ_DIST ?? join(here, "../../dist"));
export const SHOTS = resolve(process.env.VZ_SHOTS ?? join(here, "../test-results/screenshots"));

const ONBOARDING_KEY = "vevozodid.onboarding.completed";

const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

/** The loopback server of one suite; every page gets a browser of its own with a fresh profile. */
export async function launch() {
  if (!existsSync(join(DIST, "index.html"))) throw new Error(`no built pages in ${DIST}: run npm run build`);
  const server = await startServer(DIST);
  mkdirSync(SHOTS, { recursive: true });
  // Pages a failed test never closed; left open they would keep the suite's process alive.
  const open = new Set();
  return {
    origin: server.origin,
    open,
    async close() {
      await Promise.allSettled([...open].map((p) => p.close()));
      await server.close();
    },
  };
}

/**
 * Opens a page with the fake bridge. `config.responses` scripts the commands; `config.storage`
 * seeds local storage before the page's scripts run; `config.clock` installs a fake clock,
 * paused once the page has loaded. The welcome of a first start is taken as finished unless
 * `config.firstStart` is set.
 */
export async function openPage(env, path = "/index.html", config = {}) {
  const profile = mkdtempSync(join(tmpdir(), "vz-chromium-"));
  // The profile directory is handed to Chromium as its --user-data-dir.
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.VZ_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: config.viewport ?? { width: 1280, height: 800 },
    colorScheme: config.colorScheme ?? "dark",
    reducedMotion: config.reducedMotion ?? "reduce",
  });
  const page = context.pages()[0] ?? (await context.newPage());
  const problems = [];
  page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
  page.on("console", (message) => {
    if (message.type() === "error" && /Content Security Policy|Refused to/.test(message.text())) {
      problems.push(`policy: ${message.text()}`);
    }
  });
  // The real program never asks to pair; suites that show the pairing overlay answer true.
  await page.addInitScript(installFakeBridge, { responses: { cmd_auth_required: { value: false }, ...config.responses } });
  await page.addInitScript((storage) => {
    // Seed only once per context, so a reload keeps what the page wrote.
    if (sessionStorage.getItem("__seeded")) return;
    sessionStorage.setItem("__seeded", "1");
    for (const [key, value] of Object.entries(storage)) localStorage.setItem(key, value);
  }, config.firstStart ? (config.storage ?? {}) : { [ONBOARDING_KEY]: "2026-01-01T00:00:00.000Z", ...config.storage });
  await page.addInitScript(() => {
    document.addEventListener("securitypolicyviolation", (e) =>
      console.error(`Refused to apply ${e.violatedDirective}: ${e.blockedURI}`),
    );
  });
  if (config.clock) {
    // The fake clock moves the page's time but not the browser's animation timeline: an animation
    // handed to the browser (element.animate) at a faked start time would run from a wrong start
    // in real time, so a view could wait for an exit that ends tens of seconds later. Without it,
    // the animation library runs every animation in page frames, on the faked clock.
    await page.addInitScript(() => delete Element.prototype.animate);
    await page.clock.install({ time: new Date("2026-01-31T12:00:00Z") });
  }
  await page.goto(env.origin + path);
  await page.locator("#root > *").first().waitFor();
  // From here on, page time moves only when the test runs the clock.
  if (config.clock) await page.clock.pauseAt(new Date("2026-01-31T12:00:30Z"));
  const handle = {
    page,
    problems,
    calls: () => page.evaluate(() => window.__fake.calls),
    names: () => page.evaluate(() => window.__fake.names()),
    clearCalls: () => page.evaluate(() => (window.__fake.calls.length = 0)),
    emit: (event) => page.evaluate((e) => window.__fake.emit(e), event),
    drag: (type, paths = []) => page.evaluate(([t, p]) => window.__fake.drag(t, p), [type, paths]),
    respond: (name, response) => page.evaluate(([n, s]) => (window.__fake.responses[n] = s), [name, response]),
    release: (name) => page.evaluate((n) => window.__fake.release(n), name),
    async close() {
      env.open?.delete(handle);
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
  // A suite serving pages of its own (not from launch()) keeps no list and closes its pages itself.
  env.open?.add(handle);
  return handle;
}

/** Waits until the recorded calls satisfy `predicate` (the list of names). */
export async function waitForCalls(p, predicate, timeoutMs = 5000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const names = await p.names();
    if (predicate(names)) return names;
    if (Date.now() > deadline) throw new Error(`calls never matched: ${JSON.stringify(names)}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

/**
 * With the page's clock faked, an element that is still moving in (a view's entrance runs on the
 * page's clock) settles only while the clock runs: runs it in steps until the element can take a
 * click (attached, visible, stable, enabled), then returns the locator.
 */
export async function settledUnderClock(p, locator, { stepMs = 100, timeoutMs = 15000 } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      await locator.click({ trial: true, timeout: 200 });
      return locator;
    } catch (error) {
      if (Date.now() > deadline) throw new Error(`${locator} did not settle while the clock ran: ${error.message}`);
    }
    await p.page.clock.runFor(stepMs);
  }
}

/**
 * Waits until what a screenshot shows holds still: no finite animation or transition runs, and the
 * styles that the animation library writes frame by frame on `selector` read the same twice running.
 */
export async function holdsStill(p, selector = ".palette-bg, .layout__view, [role=dialog]", timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  let last = null;
  for (;;) {
    const now = await p.page.evaluate((s) => {
      const running = document.getAnimations().filter(
        (a) => a.playState === "running" && a.effect?.getComputedTiming().endTime !== Infinity,
      );
      if (running.length) return { running: running.map((a) => a.animationName ?? a.transitionProperty ?? "animation").join(", ") };
      return { styles: [...document.querySelectorAll(s)].map((el) => el.getAttribute("style")).join("|") };
    }, selector);
    if (now.styles !== undefined && last?.styles === now.styles) return;
    if (Date.now() > deadline) throw new Error(`the page never held still: ${now.running ? `still running ${now.running}` : "styles still changing"}`);
    last = now;
    await new Promise((r) => setTimeout(r, 50));
  }
}

export function shotPath(name) {
  return join(SHOTS, `${name}.png`);
}
