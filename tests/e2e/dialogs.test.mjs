// The dialog service: scripted answers of the test build reach a command in order, and the real
// native dialogs answer a path typed into them; a folder dialog starts in a folder it can choose.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { dialogWindow, press, typeInto } from "./desktop.mjs";
import { Session, freshHome } from "./webdriver.mjs";

const binary = process.env.VZ_FIXTURE;
const tmp = process.env.VZ_E2E_TMP;

async function open(args = [], env = {}) {
  const session = await Session.start({ binary, args, env });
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
    const dialog = await dialogWindow();
    press(dialog, "ctrl+a");
    typeInto(dialog, `${dir}/take one.wav`);
    press(dialog, "Return");
    assert.deepEqual(await pending, { ok: true, value: `${dir}/take one.wav` });
  } finally {
    await session.quit();
  }
});

test("a folder dialog opens in the home folder, then in the folder chosen last; Enter chooses it at once", async () => {
  const env = freshHome("folder-chooser");
  const chosen = `${tmp}/chosen/a folder`;
  mkdirSync(chosen, { recursive: true });
  const session = await open([], env);
  // The dialog's answer, or "no answer" when it keeps waiting (a folder it cannot choose).
  const pick = async (act) => {
    const pending = session.invoke("cmd_pick", { kind: "folder" });
    act(await dialogWindow());
    return Promise.race([pending, sleep(10000).then(() => "no answer")]);
  };
  try {
    assert.deepEqual(await pick((d) => press(d, "Return")), { ok: true, value: env.HOME });
    // A path typed into the dialog and Enter.
    assert.deepEqual(await pick((d) => { typeInto(d, chosen); press(d, "Return"); }), { ok: true, value: chosen });
    assert.deepEqual(await pick((d) => press(d, "Return")), { ok: true, value: chosen });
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
