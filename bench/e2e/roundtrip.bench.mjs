// Command round trip, page → back end → page: the same loop of calls in the program's own window
// (a command answered on the main thread, the player's two polls, the wallet chip's poll, a task of
// the player's strand, and a name the dispatcher does not know) and in a minimal WebKitGTK window
// whose handler answers at once.
// Five runs (VZ_BENCH_RUNS), each a fresh program beside a fresh minimal window. Within a run the
// batches of the loops take turns, so that a change in the machine's load touches every
// side alike; a run's figure is the median of its batches, each figure the median of its runs.
import { test, after } from "node:test";
import { writeFileSync } from "node:fs";
import { Session } from "../../tests/e2e/webdriver.mjs";
import { median, report, roundTripLoop, sized, startProgram } from "./measure.mjs";

const WARM = sized(200, 10), BATCHES = sized(20, 2), SIZE = sized(100, 10);
const RUNS = sized(Number(process.env.VZ_BENCH_RUNS ?? 5), 1);
let program, minimal;

after(async () => {
  await program?.quit();
  await minimal?.quit();
});

// Milliseconds per call of `calls` calls one after another, or none measured (warming up).
const loop = (call, calls, measured) =>
  `const done = arguments[arguments.length - 1];
   (${roundTripLoop})(${call}, ${measured ? 0 : calls}, ${measured ? 1 : 0}, ${calls}).then((r) => done(r.median ?? null));`;

const inProgram = (command, measured) =>
  program.execAsync(loop(`() => window.__vevozodid.invoke(arguments[0], {}).catch(() => {})`, measured ? SIZE : WARM, measured),
                    [command]);

// The minimal window posts the same JSON text the program's bridge posts and parses the answer.
const inMinimalWindow = (measured) =>
  minimal.execAsync(loop(`() => window.webkit.messageHandlers.bench
                             .postMessage(JSON.stringify({ name: "cmd_app_info", args: {} })).then(JSON.parse)`,
                         measured ? SIZE : WARM, measured));

const COMMANDS = [
  ["round trip of a main-thread command (cmd_app_info)", "cmd_app_info"],
  ["round trip of the player's state poll (cmd_get_state)", "cmd_get_state"],
  ["round trip of the spectrum poll (cmd_get_spectrum)", "cmd_get_spectrum"],
  ["round trip of the wallet chip's poll (cmd_wallet_status)", "cmd_wallet_status"],
  ["round trip of a task of the player's strand (cmd_pause)", "cmd_pause"],
  ["round trip of a name the dispatcher does not know", "cmd_no_such_command"],
];

test("command round trip", async () => {
  const page = `${process.env.VZ_E2E_TMP}/roundtrip.html`;
  writeFileSync(page, `<!doctype html><meta charset="utf-8"><title>round trip</title>`);
  const runs = COMMANDS.map(() => []);
  const reference = [];
  for (let run = 0; run < RUNS; run++) {
    program = await startProgram();
    minimal = await Session.start({ binary: process.env.VZ_MINIMAL_WINDOW, args: [`file://${page}`], welcome: true });
    await minimal.waitFor(`return document.readyState === "complete";`);
    await inMinimalWindow(false);
    for (const [, command] of COMMANDS) await inProgram(command, false);
    const batches = { minimal: [], commands: COMMANDS.map(() => []) };
    for (let b = 0; b < BATCHES; b++) {
      batches.minimal.push(await inMinimalWindow(true));
      for (const [i, [, command]] of COMMANDS.entries()) batches.commands[i].push(await inProgram(command, true));
    }
    reference.push(median(batches.minimal));
    batches.commands.forEach((values, i) => runs[i].push(median(values)));
    await program.quit();
    await minimal.quit();
    program = minimal = undefined;
  }
  const round = (values) => values.map((v) => Number(v.toFixed(3)));
  report(
    "roundtrip",
    COMMANDS.map(([figure], i) => ({
      figure, unit: "ms", value: median(runs[i]), runs: round(runs[i]),
      reference: "minimal WebKitGTK window, trivial handler", referenceValue: median(reference), referenceRuns: round(reference),
    })),
  );
});
