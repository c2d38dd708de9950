// The dialog service: scripted answers of the test build reach a command in order, and the real
// native dialog answers a path typed into it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { Session } from "./webdriver.mjs";

const binary = process.env.VZ_FIXTURE;
const tmp = process.env.VZ_E2E_TMP;

async function open(args = []) {
  const session = await Session.start({ binary, args });
  await session.waitFor(`return document.readyState === "complete" && !!window.__vevozodid;`);
  return session;
}

test("scripted answers: a path, a cancel, a dropped channel, then cancelled once the list is spent", async () => {
  const config = `${tmp}/dialogs.json`;
  writeFileSync(config, JSON.stringify({ dialogs: ["/music/a folder", null, { drop: true }] }));
  const session = await open(["--test-config", config]);
  try {
    assert.deepEqual(await session.invoke("cmd_pick", { kind: "folder" }), { ok: true, value: "/music/a folder" });
    assert.deepEqual(await session.invoke("cmd_pick", { kind: "open" }), { ok: true, value: null });
    assert.deepEqual(await session.invoke("cmd_pick", { kind: "save" }), {
      ok: false, error: "channel closed", isError: false,
    });
    assert.deepEqual(await session.invoke("cmd_pick", { kind: "open" }), { ok: true, value: null });
  } finally {
    await session.quit();
  }
});

test("the native save dialog, transient for main, answers the path typed into it", async () => {
  const dir = `${tmp}/picked`;
  mkdirSync(dir, { recursive: true });
  const session = await open();
  try {
    const pending = session.invoke("cmd_pick", { kind: "save", filter: true, suggested: "clip.wav" });
    let dialog;
    for (let i = 0; i < 200 && !dialog; i++) {
      const ids = execFileSync("xdotool", ["search", "--onlyvisible", "--name", "."], { encoding: "utf8" })
        .trim()
        .split("\n");
      dialog = ids.find((id) => {
        const props = execFileSync("xprop", ["-id", id, "WM_TRANSIENT_FOR"], { encoding: "utf8" });
        return props.includes("window id #");
      });
      if (!dialog) await sleep(50);
    }
    assert.ok(dialog, "a dialog window transient for another window");
    await sleep(300);
    execFileSync("xdotool", ["windowfocus", "--sync", dialog]);
    execFileSync("xdotool", ["key", "--window", dialog, "ctrl+a"]);
    execFileSync("xdotool", ["type", "--window", dialog, "--delay", "5", `${dir}/take one.wav`]);
    execFileSync("xdotool", ["key", "--window", dialog, "Return"]);
    assert.deepEqual(await pending, { ok: true, value: `${dir}/take one.wav` });
  } finally {
    await session.quit();
  }
});

test("the resource folder of a build is its source tree", async () => {
  const session = await open();
  try {
    const answer = await session.invoke("cmd_resource_folder");
    assert.equal(answer.ok, true);
    assert.equal(answer.value, process.env.VZ_SOURCE_DIR);
  } finally {
    await session.quit();
  }
});
