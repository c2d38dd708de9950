// CPU share of the whole program (its own process and the web processes it starts) under Xvfb,
// for a view while playing and while paused, side by side with the same view with the costly
// effects switched off in the page (backdrop blurs, transitions, animations, the spectrum canvas).
// Run: VZ_BINARY=... bash tests/e2e/run-e2e.sh OUT bench/ui/cpu.bench.mjs (needs a sound server for
// real playback; without one the engine runs silent and the figures cover the page alone).
import { test, after } from "node:test";
import { readFileSync, readdirSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { Session, settleDemo } from "../../tests/e2e/webdriver.mjs";

const SECONDS = Number(process.env.VZ_BENCH_SECONDS ?? 5);
const RUNS = Number(process.env.VZ_BENCH_RUNS ?? 3);
const TICKS = 100; // clock ticks per second on Linux
let session;

function tree(root) {
  const parents = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      parents.set(Number(name), { ppid: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) });
    } catch {
      // gone
    }
  }
  let total = 0;
  const inTree = (pid) => {
    for (let p = pid; p > 1; p = parents.get(p)?.ppid ?? 0) if (p === root) return true;
    return false;
  };
  for (const [pid, { ticks }] of parents) if (inTree(pid)) total += ticks;
  return total;
}

async function share(root) {
  const start = tree(root);
  const t0 = Date.now();
  await sleep(SECONDS * 1000);
  return ((tree(root) - start) / TICKS / ((Date.now() - t0) / 1000)) * 100;
}

const EFFECTS_OFF = `const s = document.createElement("style"); s.id = "bench-effects-off";
  s.textContent = "*, *::before, *::after { backdrop-filter: none !important; -webkit-backdrop-filter: none !important; transition: none !important; animation: none !important; } canvas.spectrum { display: none !important; }";
  document.head.append(s);`;

after(async () => session?.quit());

test("CPU share while playing and paused, against the page with its effects off", async () => {
  session = await Session.start({ binary: process.env.VZ_BINARY });
  await session.waitFor(`return !!document.querySelector(".titlebar");`);
  await settleDemo(session);
  const root = session.programPid();
  const rows = [];
  for (const view of ["nowplaying", "about"]) {
    await session.exec(`document.querySelector('.rail__item[data-view="' + arguments[0] + '"]').click();`, [view]);
    await session.waitFor(`return document.querySelector(".rail__item--active")?.dataset.view === arguments[0];`, { args: [view] });
    for (const effects of ["on", "off"]) {
      await session.exec(effects === "off" ? EFFECTS_OFF : `document.getElementById("bench-effects-off")?.remove();`);
      for (const state of ["playing", "paused"]) {
        // Through the play button, so the page polls as it does for a listener.
        const want = state === "playing" ? "pause" : "play";
        await session.exec(
          `const b = document.querySelector(".player-bar .play-button"); if (b.getAttribute("aria-label") !== arguments[0]) b.click();`,
          [want],
        );
        await session.waitFor(`return document.querySelector(".player-bar .play-button").getAttribute("aria-label") === arguments[0];`, {
          args: [want],
        });
        const shares = [];
        for (let i = 0; i < RUNS; i++) shares.push(await share(root));
        shares.sort((a, b) => a - b);
        rows.push({ view, effects, state, shares });
      }
    }
  }
  const reference = new Map(rows.filter((r) => r.effects === "off").map((r) => [`${r.view}/${r.state}`, r.shares[Math.floor(RUNS / 2)]]));
  for (const r of rows) {
    const median = r.shares[Math.floor(RUNS / 2)];
    const ref = reference.get(`${r.view}/${r.state}`);
    console.log(
      `${r.view.padEnd(10)} effects ${r.effects.padEnd(3)} ${r.state.padEnd(7)} median ${median.toFixed(1)} % of a core ` +
        `(runs ${r.shares.map((s) => s.toFixed(1)).join(", ")}), ${(median / Math.max(ref, 0.1)).toFixed(2)}x effects off`,
    );
  }
});
