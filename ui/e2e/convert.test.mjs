// The Convert view and the unlock dialog in Chromium with the fake bridge: each flow's commands
// with their arguments, the texts and the back end's errors as shown, and the dialog drawn above
// the full-screen player.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { launch, openPage, shotPath, waitForCalls } from "./harness.mjs";

const GATED = "/home/listener/Music/Sealed/Night Swim.wxk";
const WALLET = "0x8f3Cf7ad23Cd3CaDbD9735AFf958023239c6A063";
const MESSAGE = "VevoZodid encryption key\n\nSign this message to derive the key that opens DuziVozid files sent to you.";
const SIGNATURE = "0x" + "5c".repeat(65);

const RESPONSES = {
  cmd_auth_required: { value: false },
  cmd_pick_folder: { value: "/home/listener/Music" },
  cmd_scan_folder: {
    value: [
      { path: GATED, title: "Night Swim", artist: "Unknown artist", album: "", duration_seconds: 0 },
      { path: "/home/listener/Music/Sealed/Shared.wxk", title: "Shared", artist: "Unknown artist", album: "", duration_seconds: 0 },
    ],
  },
  cmd_inspect_wxk: { value: { access: "wallet", wallet: WALLET, wallets: null, codec: "audio/flac", chunk_count: 12, open: false, envelope: true } },
  cmd_encryption_message: { value: MESSAGE },
  cmd_play_wxk_wallet: { value: null },
  cmd_wxk_metadata: { value: { title: "", artist: "", album: "", duration_seconds: 0, artwork_data_url: null, lyrics: null } },
  cmd_get_state: {
    value: { track_id: null, source: "None", position_seconds: 1, duration_seconds: 200, is_playing: true, volume: 0.8, eq_bands: Array(10).fill(0), preset_name: "Flat", finished: false },
  },
  cmd_resume: { value: null },
  cmd_pause: { value: null },
};

let env;
before(async () => (env = await launch()));
after(async () => env?.close());

const go = (p, view) => p.page.locator(`.rail__item[data-view=${view}]`).click();
const callsOf = async (p, name) => (await p.calls()).filter((c) => c.name === name).map((c) => c.args);
const button = (p, name) => p.page.getByRole("button", { name, exact: true });

async function finish(p) {
  assert.deepEqual(p.problems, []);
  await p.close();
}

describe("convert view", () => {
  test("one file: cancel, gated to the rows with a key, errors raw, then open; a new file clears the message", async () => {
    const p = await openPage(env, "/index.html", {
      responses: {
        ...RESPONSES,
        cmd_pick_audio_file: { value: null },
        cmd_convert_to_wxk_wallet: { error: "public key must be 32 bytes" },
      },
    });
    await go(p, "convert");
    const view = p.page.locator(".convert");
    await view.getByText("No file chosen").waitFor();
    await view.getByText("No recipients — this file will be open (anyone with the player can play it).").waitFor();
    const convert = view.locator(".convert__primary");
    assert.equal(await convert.textContent(), "Convert to open .wxk");
    assert.equal(await convert.isDisabled(), true);

    await button(p, "Choose file").click(); // cancelled
    await waitForCalls(p, (n) => n.includes("cmd_pick_audio_file"));
    assert.equal(await convert.isDisabled(), true);

    await p.respond("cmd_pick_audio_file", { value: "C:\\Music\\a.b\\track" });
    await button(p, "Choose file").click();
    await view.locator(".convert__file").getByText("track", { exact: true }).waitFor();

    await button(p, "Add recipient").click();
    await button(p, "Add recipient").click();
    await button(p, "Add recipient").click();
    const wallets = view.getByPlaceholder("Wallet label");
    const keys = view.getByPlaceholder("Encryption public key (hex)");
    await wallets.nth(0).fill("ana");
    await keys.nth(0).fill("  ab12  ");
    await wallets.nth(1).fill("bo");
    await keys.nth(1).fill("   ");
    await wallets.nth(2).fill("cy");
    await keys.nth(2).fill("cd34");
    assert.equal(await convert.textContent(), "Convert to gated .wxk (2)");
    await view.getByRole("button", { name: "Remove" }).nth(2).click();
    assert.equal(await convert.textContent(), "Convert to gated .wxk (1)");
    await view.locator("select").selectOption("192");

    await convert.click();
    await view.locator(".convert__error").getByText("public key must be 32 bytes", { exact: true }).waitFor();
    assert.deepEqual(await callsOf(p, "cmd_convert_to_wxk_wallet"), [
      { input: "C:\\Music\\a.b\\track", output: "C:\\Music\\a.b\\track.wxk", recipients: [{ wallet: "ana", pubkey: "  ab12  " }], quality: "192" },
    ]);

    // Without a key in any row the file is sealed open.
    await keys.nth(0).fill(" ");
    assert.equal(await convert.textContent(), "Convert to open .wxk");
    await p.respond("cmd_convert_to_wxk", { value: "C:\\Music\\a.b\\track.wxk", held: true });
    await convert.click();
    await view.getByRole("button", { name: "Converting…" }).waitFor();
    assert.equal(await button(p, "Convert a whole folder (open)").isDisabled(), true);
    assert.equal(await view.locator(".convert__error").count(), 0);
    await p.release("cmd_convert_to_wxk");
    await view.getByText("Saved (open — anyone can play): C:\\Music\\a.b\\track.wxk", { exact: true }).waitFor();
    assert.deepEqual(await callsOf(p, "cmd_convert_to_wxk"), [
      { input: "C:\\Music\\a.b\\track", output: "C:\\Music\\a.b\\track.wxk", quality: "192" },
    ]);

    await p.respond("cmd_pick_audio_file", { value: "/home/listener/Music/next.mp3" });
    await button(p, "Choose file").click();
    await view.locator(".convert__file").getByText("next.mp3").waitFor();
    assert.equal(await view.locator(".convert__success").count(), 0);

    await p.respond("cmd_pick_audio_file", { error: "dialog failed" });
    await button(p, "Choose file").click();
    await view.locator(".convert__error").getByText("dialog failed", { exact: true }).waitFor();
    await finish(p);
  });

  test("a whole folder: cancel sends nothing; the count is of outputs only, per-file errors stay hidden", async () => {
    const items = [
      { input: "/m/a.mp3", output: "/m/a.wxk", error: null },
      { input: "/m/a.flac", output: null, error: "output /m/a.wxk is already written by /m/a.mp3" },
      { input: "/m/b.wav", output: "/m/b.wxk", error: null },
      { input: "/m/c.ogg", output: null, error: "unsupported audio" },
      { input: "/m/d.txt.mp3", output: "", error: "broken" },
    ];
    const p = await openPage(env, "/index.html", {
      responses: { ...RESPONSES, cmd_pick_folder: { value: null }, cmd_convert_folder: { value: items } },
    });
    await go(p, "convert");
    const view = p.page.locator(".convert");
    await button(p, "Convert a whole folder (open)").click();
    await waitForCalls(p, (n) => n.includes("cmd_pick_folder"));
    // A conversion after the cancelled dialog would be asked before the next click's dialog.
    await p.respond("cmd_pick_audio_file", { value: null });
    await button(p, "Choose file").click();
    const names = await waitForCalls(p, (n) => n.includes("cmd_pick_audio_file"));
    assert.deepEqual(names.slice(names.indexOf("cmd_pick_folder")), ["cmd_pick_folder", "cmd_pick_audio_file"]);

    await p.respond("cmd_pick_folder", { value: "/m" });
    await view.locator("select").selectOption("128");
    await button(p, "Convert a whole folder (open)").click();
    await view.getByText("Converted 2 file(s) in /m (open — anyone can play)", { exact: true }).waitFor();
    assert.deepEqual(await callsOf(p, "cmd_convert_folder"), [{ folder: "/m", quality: "128" }]);
    assert.equal(await view.getByText("unsupported audio").count(), 0);
    assert.equal(await view.locator(".convert__error").count(), 0);

    await p.respond("cmd_convert_folder", { error: "read folder: No such file or directory" });
    await button(p, "Convert a whole folder (open)").click();
    await view.locator(".convert__error").getByText("read folder: No such file or directory", { exact: true }).waitFor();
    assert.equal(await view.locator(".convert__success").count(), 0);
    await finish(p);
  });
});

async function openGated(p, name = "Night Swim") {
  await go(p, "files");
  await p.page.getByRole("button", { name: "Choose folder" }).click();
  await p.page.locator(".file-row").getByText(name, { exact: true }).click();
  const dialog = p.page.getByRole("dialog", { name: "Wallet-gated track" });
  await dialog.waitFor();
  return dialog;
}

describe("unlock dialog", () => {
  test("a refused signature shows under the field; a pasted one is sent trimmed and plays the file", async () => {
    const p = await openPage(env, "/index.html", {
      responses: { ...RESPONSES, cmd_play_wxk_wallet: { error: "this wallet is not a recipient of this file" } },
    });
    const dialog = await openGated(p);
    await dialog.getByText("Night Swim.wxk — gated to wallet 0x8f3C…A063.", { exact: true }).waitFor();
    assert.equal(await dialog.locator(".unlock__message").textContent(), MESSAGE);
    const unlock = dialog.getByRole("button", { name: "Unlock and play" });
    const field = dialog.getByPlaceholder("Paste the signature (0x…)");
    assert.equal(await unlock.isDisabled(), true);
    await field.fill("  \n ");
    assert.equal(await unlock.isDisabled(), true);

    await field.fill(`${SIGNATURE}\n`);
    await unlock.click();
    await dialog.locator(".unlock__error").getByText("this wallet is not a recipient of this file", { exact: true }).waitFor();
    assert.deepEqual(await callsOf(p, "cmd_play_wxk_wallet"), [{ path: GATED, signature: SIGNATURE }]);

    await p.respond("cmd_play_wxk_wallet", { value: null, held: true });
    await p.respond("cmd_wxk_metadata", { value: { title: "", artist: "", album: "", duration_seconds: 0, artwork_data_url: null, lyrics: null }, held: true });
    await field.fill(`  ${SIGNATURE}  `);
    await unlock.click();
    await dialog.getByRole("button", { name: "Unlocking…" }).waitFor();
    assert.equal(await dialog.getByRole("button", { name: "Unlocking…" }).isDisabled(), true);
    await p.release("cmd_play_wxk_wallet");
    await dialog.waitFor({ state: "detached" });
    // Until its tags arrive the track shows its file name and the container's credit.
    await p.page.locator(".player-bar__title").getByText("Night Swim").waitFor();
    await p.page.locator(".player-bar").getByText("DuziVozid").waitFor();
    await waitForCalls(p, (n) => n.includes("cmd_wxk_metadata"));
    await p.release("cmd_wxk_metadata");
    assert.deepEqual((await callsOf(p, "cmd_play_wxk_wallet"))[1], { path: GATED, signature: SIGNATURE });
    assert.deepEqual(await callsOf(p, "cmd_wxk_metadata"), [{ path: GATED, signature: SIGNATURE }]);
    await finish(p);
  });

  test("several wallets, a failed message, closing and opening again, and answers for an earlier file", async () => {
    const p = await openPage(env, "/index.html", {
      responses: {
        ...RESPONSES,
        cmd_inspect_wxk: { value: { access: "wallets", wallet: null, wallets: [WALLET, "0x00000000000000000000000000000000000000aa"], codec: "audio/mp3", chunk_count: 3, open: false, envelope: true } },
        cmd_encryption_message: { error: "no message" },
      },
    });
    let dialog = await openGated(p);
    await dialog.getByText("Night Swim.wxk — gated to a wallet.", { exact: true }).waitFor();
    assert.equal(await dialog.locator(".unlock__message").textContent(), "…");
    await dialog.getByPlaceholder("Paste the signature (0x…)").fill("0x12");
    await dialog.getByRole("button", { name: "Close", exact: true }).click();
    await dialog.waitFor({ state: "detached" });

    // The dialog's inspection of the first file answers late, after a dropped second file became
    // the pending one: the first file's wallet must not show for the second.
    await p.page.evaluate((first) => {
      let openerAsked = false;
      window.__fake.handlers.cmd_encryption_message = () => "message";
      window.__fake.handlers.cmd_inspect_wxk = ({ path }) => {
        const info = { access: "wallet", wallet: null, wallets: null, codec: "audio/mp3", chunk_count: 3, open: false, envelope: true };
        if (path !== first) return { ...info, wallet: "0xbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb" };
        if (!openerAsked) {
          openerAsked = true; // the open flow's own inspection
          return info;
        }
        return new Promise((r) => (window.__answerLate = () => r({ ...info, wallet: "0xaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa" })));
      };
    }, GATED);
    dialog = await openGated(p);
    assert.equal(await dialog.getByPlaceholder("Paste the signature (0x…)").inputValue(), "");
    await p.drag("drop", ["/home/listener/Music/Sealed/Shared.wxk"]);
    await dialog.getByText("Shared.wxk — gated to wallet 0xbbbb…bbbb.", { exact: true }).waitFor();
    // The late answer, then two drawn frames for anything it would change.
    await p.page.evaluate(() => {
      window.__answerLate();
      return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    });
    assert.equal(await dialog.locator(".unlock__line").first().textContent(), "Shared.wxk — gated to wallet 0xbbbb…bbbb.");

    // The backdrop closes it; a click inside the card does not.
    await dialog.locator(".unlock__title").click();
    assert.equal(await dialog.count(), 1);
    await p.page.mouse.click(20, 400);
    await dialog.waitFor({ state: "detached" });
    await finish(p);
  });

  test("drawn above the full-screen player", async () => {
    const p = await openPage(env, "/index.html", { responses: RESPONSES });
    await p.page.keyboard.press("Control+f");
    const screen = p.page.getByRole("dialog", { name: "Full-screen player" });
    await screen.waitFor();
    await p.drag("drop", [GATED]);
    const dialog = p.page.getByRole("dialog", { name: "Wallet-gated track" });
    await dialog.locator(".unlock__message").getByText(MESSAGE.split("\n")[0]).waitFor();
    const box = await dialog.boundingBox();
    const onTop = await p.page.evaluate(
      ([x, y]) => document.elementFromPoint(x, y)?.closest(".unlock") !== null,
      [box.x + box.width / 2, box.y + box.height / 2],
    );
    assert.equal(onTop, true);
    await p.page.screenshot({ path: shotPath("unlock-over-fullscreen") });
    await finish(p);
  });
});

describe("screenshots", () => {
  test("the Convert view and the unlock dialog in both themes", async () => {
    for (const theme of ["dark", "light"]) {
      const p = await openPage(env, "/index.html", {
        responses: {
          ...RESPONSES,
          cmd_pick_audio_file: { value: "/home/listener/Music/Harbour Lights/01 Low Tide.flac" },
          cmd_convert_to_wxk_wallet: { value: "/home/listener/Music/Harbour Lights/01 Low Tide.wxk" },
        },
        storage: { "vevozodid.theme": theme },
      });
      await go(p, "convert");
      await button(p, "Choose file").click();
      await p.page.getByText("01 Low Tide.flac").waitFor();
      await button(p, "Add recipient").click();
      await button(p, "Add recipient").click();
      const view = p.page.locator(".convert");
      await view.getByPlaceholder("Wallet label").nth(0).fill("Ana — studio");
      await view.getByPlaceholder("Encryption public key (hex)").nth(0).fill("9f2c4e71a0b35d68e1f7c2049ab63d5e8c17f4a2906be3d5c8f1a7e20b4d6c93");
      await view.locator(".convert__primary").click();
      await view.locator(".convert__success").waitFor();
      await p.page.screenshot({ path: shotPath(`convert-${theme}`) });
      const dialog = await openGated(p);
      await dialog.getByText("gated to wallet", { exact: false }).waitFor();
      await dialog.getByPlaceholder("Paste the signature (0x…)").fill(SIGNATURE);
      await p.page.screenshot({ path: shotPath(`unlock-${theme}`) });
      await finish(p);
    }
  });
});
