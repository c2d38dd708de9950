// The A–B clip bar with the fake bridge, on a test page that holds it as Now Playing does (with the
// lyrics panel below it): setting the points, the loop, and the export's two commands and messages.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";
import react from "@vitejs/plugin-react";
import { build } from "vite";
import { holdsStill, openPage, shotPath, waitForCalls } from "./harness.mjs";
import { startServer } from "./server.mjs";

const HOST = join(dirname(fileURLToPath(import.meta.url)), "clip-host");

let env;
let outDir;
before(async () => {
  outDir = mkdtempSync(join(tmpdir(), "vz-clip-host-"));
  await build({
    configFile: false,
    root: HOST,
    base: "/",
    logLevel: "error",
    plugins: [react()],
    build: { outDir, emptyOutDir: true, assetsInlineLimit: 0, modulePreload: { polyfill: false } },
  });
  env = await startServer(outDir);
});
after(async () => {
  await env?.close();
  if (outDir) rmSync(outDir, { recursive: true, force: true });
});

const LOCAL = {
  id: "/home/ana/Music/Blue Moon (live).flac",
  title: "Blue Moon (live)",
  artist: "The Late Hours",
  album: "Live at the Harbour",
  durationSec: 214,
  artworkUrl: null,
  source: "local",
};

const LYRICS = {
  cmd_load_lyrics: {
    value: {
      source: "Sidecar",
      lines: [
        { timestamp_ms: 1000, text: "Blue moon, you saw me standing alone" },
        { timestamp_ms: 9000, text: "Without a dream in my heart" },
        { timestamp_ms: 13500, text: "Without a love of my own" },
        { timestamp_ms: 19000, text: "" },
        { timestamp_ms: 24000, text: "[Chorus]" },
        { timestamp_ms: 25000, text: "Blue moon, you knew just what I was there for" },
        { timestamp_ms: 33000, text: "You heard me saying a prayer for" },
        { timestamp_ms: 38000, text: "Someone I really could care for" },
      ],
    },
  },
  cmd_seek_seconds: { value: null },
};

async function withTrack(p, track = LOCAL) {
  await p.page.evaluate((t) => window.__host.store.getState().setTrack(t), track);
  await p.page.locator(".clip-bar").waitFor();
}

const at = (p, seconds) => p.page.evaluate((s) => window.__host.store.getState().setPosition(s), seconds);
const clipState = (p) =>
  p.page.evaluate(() => {
    const { clipStart, clipEnd, loopClip } = window.__host.store.getState();
    return { clipStart, clipEnd, loopClip };
  });
const button = (p, name) => p.page.locator(".clip-bar").getByRole("button", { name, exact: true });
const times = (p) => p.page.locator(".clip-bar__time").allTextContents();

test("without a track there is no bar", async () => {
  const p = await openPage(env, "/index.html", { responses: LYRICS });
  assert.equal(await p.page.locator(".clip-bar").count(), 0);
  await p.page.getByText("Play a track to read along.").waitFor();
  assert.deepEqual(p.problems, []);
  await p.close();
});

test("A and B come from the play position; loop and export follow the section", async () => {
  const p = await openPage(env, "/index.html", { responses: LYRICS });
  await withTrack(p);
  assert.deepEqual(await times(p), ["--:--", "--:--"]);
  assert.ok(await button(p, "Loop").isDisabled());
  assert.ok(await button(p, "Export WAV").isDisabled());

  // Set A twice keeps the later position; A = B is no section.
  await at(p, 5);
  await button(p, "Set A").click();
  await at(p, 30);
  await button(p, "Set A").click();
  await button(p, "Set B").click();
  assert.deepEqual(await times(p), ["0:30.00", "0:30.00"]);
  assert.ok(await button(p, "Loop").isDisabled());
  assert.ok(await button(p, "Export WAV").isDisabled());

  await at(p, 12.7);
  await button(p, "Set A").click();
  await at(p, 45.2);
  await button(p, "Set B").click();
  assert.deepEqual(await times(p), ["0:12.70", "0:45.20"]);
  assert.ok(await button(p, "Export WAV").isEnabled());
  await button(p, "Loop").click();
  await button(p, "Looping").waitFor();
  assert.deepEqual(await clipState(p), { clipStart: 12.7, clipEnd: 45.2, loopClip: true });
  await button(p, "Looping").click();
  assert.equal((await clipState(p)).loopClip, false);

  await button(p, "Clear").click();
  assert.deepEqual(await clipState(p), { clipStart: null, clipEnd: null, loopClip: false });
  assert.deepEqual(await times(p), ["--:--", "--:--"]);

  // A stream track can loop a valid section but not export it; a new track clears the points.
  await withTrack(p, { ...LOCAL, id: "cat-81723", source: "stream" });
  await at(p, 10);
  await button(p, "Set A").click();
  await at(p, 20);
  await button(p, "Set B").click();
  assert.ok(await button(p, "Loop").isEnabled());
  assert.ok(await button(p, "Export WAV").isDisabled());
  await withTrack(p);
  assert.deepEqual(await clipState(p), { clipStart: null, clipEnd: null, loopClip: false });
  assert.deepEqual(p.problems, []);
  await p.close();
});

async function markSection(p) {
  await withTrack(p);
  await at(p, 12.7);
  await button(p, "Set A").click();
  await at(p, 45.2);
  await button(p, "Set B").click();
}

test("export asks for the file with the suggested name, cuts the section and says where it went", async () => {
  const out = "/home/ana/Clips/Blue_Moon_live__12-45.wav";
  const p = await openPage(env, "/index.html", {
    responses: {
      ...LYRICS,
      cmd_pick_clip_output: { value: out },
      cmd_export_clip: { value: out, held: true },
    },
  });
  await markSection(p);
  await button(p, "Export WAV").click();
  await button(p, "Exporting…").waitFor();
  assert.ok(await button(p, "Exporting…").isDisabled());
  await p.release("cmd_export_clip");
  await p.page.getByText(`Saved clip to ${out}`).waitFor();
  assert.ok(await button(p, "Export WAV").isEnabled());
  const calls = (await p.calls()).filter((c) => c.name.includes("clip"));
  assert.deepEqual(calls, [
    { name: "cmd_pick_clip_output", args: { suggested: "Blue_Moon_live__12-45.wav" } },
    { name: "cmd_export_clip", args: { input: LOCAL.id, startSec: 12.7, endSec: 45.2, output: out } },
  ]);
  await at(p, 14);
  await p.page.locator(".lyrics-line--current").waitFor();
  await holdsStill(p);
  await p.page.screenshot({ path: shotPath("clip-bar-and-lyrics"), fullPage: true });
  assert.deepEqual(p.problems, []);
  await p.close();
});

test("a cancelled dialog ends the export silently", async () => {
  const p = await openPage(env, "/index.html", {
    responses: { ...LYRICS, cmd_pick_clip_output: { value: null } },
  });
  await markSection(p);
  await button(p, "Export WAV").click();
  await waitForCalls(p, (n) => n.includes("cmd_pick_clip_output"));
  await p.page.waitForTimeout(200);
  assert.ok(await button(p, "Export WAV").isEnabled());
  assert.equal(await p.page.locator(".clip-bar__message").count(), 0);
  assert.ok(!(await p.names()).includes("cmd_export_clip"));
  await p.close();
});

test("a back end without the export command shows the failure and the bar stays usable", async () => {
  const p = await openPage(env, "/index.html", {
    responses: { ...LYRICS, cmd_pick_clip_output: { value: "/tmp/out.wav" } },
  });
  await markSection(p);
  await button(p, "Export WAV").click();
  await p.page.getByText("Export failed: Command cmd_export_clip not found").waitFor();
  assert.ok(await button(p, "Export WAV").isEnabled());

  // A failing dialog is reported the same way; a new export clears the old message first.
  await p.respond("cmd_pick_clip_output", { error: "Command cmd_pick_clip_output not found" });
  await button(p, "Export WAV").click();
  await p.page.getByText("Export failed: Command cmd_pick_clip_output not found").waitFor();
  assert.equal(await p.page.locator(".clip-bar__message").count(), 1);
  await button(p, "Loop").click();
  await button(p, "Looping").waitFor();
  assert.deepEqual(p.problems, []);
  await p.close();
});
