// Command round trip, page → back end → page: the same loop of calls in the program's own window
// (a command answered on the main thread, one answered from the player's strand, and a name the
// dispatcher does not know) and in a minimal WebKitGTK window whose handler answers at once.
// Five runs (VZ_BENCH_RUNS), each a fresh program between two minimal windows; each figure is the
// median of its runs, its reference the median of the minimal window's (the mean of the windows
// before and after each run, so a change in the machine's load touches both sides).
import { test, after } from "node:test";
import { spawn } from "node:child_process";
import { writeFileSync } from "node:fs";
import { median, report, roundTripLoop, startProgram } from "./measure.mjs";

const WARM = 200, BATCHES = 20, SIZE = 100;
const RUNS = Number(process.env.VZ_BENCH_RUNS ?? 5);
let session;

after(async () => {
  await session?.quit();
});

async function inProgram(command) {
  return session.execAsync(
    `const done = arguments[arguments.length - 1];
     (${roundTripLoop})(() => window.__vevozodid.invoke(arguments[0], {}).catch(() => {}), ${WARM}, ${BATCHES}, ${SIZE}).then(done);`,
    [command],
  );
}

// The minimal window posts the same JSON text the program's bridge posts and parses the answer.
async function inMinimalWindow() {
  const page = `${process.env.VZ_E2E_TMP}/roundtrip.html`;
  writeFileSync(page, `<!doctype html><meta charset="utf-8"><title>round trip</title><script>
    const channel = window.webkit.messageHandlers.bench;
    const call = () => channel.postMessage(JSON.stringify({ name: "cmd_app_info", args: {} })).then(JSON.parse);
    (${roundTripLoop})(call, ${WARM}, ${BATCHES}, ${SIZE})
      .then((r) => window.webkit.messageHandlers.done.postMessage(JSON.stringify(r)));
  </script>`);
  const child = spawn(process.env.VZ_MINIMAL_WINDOW, [`file://${page}`], { stdio: ["ignore", "pipe", "inherit"] });
  let text = "";
  child.stdout.on("data", (chunk) => (text += chunk));
  const timer = setTimeout(() => child.kill(), 120000);
  const code = await new Promise((resolve) => child.once("exit", resolve));
  clearTimeout(timer);
  if (code !== 0) throw new Error(`the minimal window ended with ${code}`);
  return JSON.parse(text);
}

const COMMANDS = [
  ["round trip of a main-thread command (cmd_app_info)", "cmd_app_info"],
  ["round trip of a player command (cmd_get_state)", "cmd_get_state"],
  ["round trip of a name the dispatcher does not know", "cmd_no_such_command"],
];

test("command round trip", async () => {
  const minimal = [(await inMinimalWindow()).median];
  const runs = COMMANDS.map(() => []);
  for (let run = 0; run < RUNS; run++) {
    session = await startProgram();
    for (const [i, [, command]] of COMMANDS.entries()) runs[i].push((await inProgram(command)).median);
    await session.quit();
    session = undefined;
    minimal.push((await inMinimalWindow()).median);
  }
  const reference = minimal.slice(1).map((later, i) => (minimal[i] + later) / 2);
  const round = (values) => values.map((v) => Number(v.toFixed(3)));
  report(
    "roundtrip",
    COMMANDS.map(([figure], i) => ({
      figure, unit: "ms", value: median(runs[i]), runs: round(runs[i]),
      reference: "minimal WebKitGTK window, trivial handler", referenceValue: median(reference), referenceRuns: round(reference),
    })),
  );
});
