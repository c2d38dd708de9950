// Command round trip, page → back end → page: the same loop of calls in the program's own window
// (a command answered on the main thread, and one answered from the player's strand) and in a
// minimal WebKitGTK window whose handler answers at once.
import { test, after } from "node:test";
import { spawn } from "node:child_process";
import { writeFileSync } from "node:fs";
import { report, roundTripLoop, startProgram } from "./measure.mjs";

const WARM = 200, BATCHES = 20, SIZE = 100;
let session;

after(async () => {
  await session?.quit();
});

async function inProgram(command) {
  return session.execAsync(
    `const done = arguments[arguments.length - 1];
     (${roundTripLoop})(() => window.__vevozodid.invoke(arguments[0], {}), ${WARM}, ${BATCHES}, ${SIZE}).then(done);`,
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

// The reference runs before and after the program, and counts as the mean of both: a change in
// the machine's load during the run touches both sides.
test("command round trip", async () => {
  const before = await inMinimalWindow();
  session = await startProgram();
  const main = await inProgram("cmd_app_info");
  const strand = await inProgram("cmd_get_state");
  await session.quit();
  session = undefined;
  const later = await inMinimalWindow();
  const reference = { median: (before.median + later.median) / 2 };
  const figure = (name, r) => ({
    figure: name, unit: "ms", value: r.median, best: r.best, worst: r.worst,
    reference: "minimal WebKitGTK window, trivial handler", referenceValue: reference.median,
  });
  report("roundtrip", [
    figure("round trip of a main-thread command (cmd_app_info)", main),
    figure("round trip of a player command (cmd_get_state)", strand),
  ]);
});
