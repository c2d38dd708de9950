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
  if (config.clock) await page.clock.install({ time: new Date("2026-01-31T12:00:00Z") });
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

export function shotPath(name) {
  return join(SHOTS, `${name}.png`);
}
