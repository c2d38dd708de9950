// The wallet's key commands in the real program: a created wallet survives a restart and unlocks,
// its receive code drawn by the web view reads back as its address, and a backup exported through
// the save dialog restores it through the open dialog.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { startConfigured } from "./webdriver.mjs";

const tmp = process.env.VZ_E2E_TMP;
const out = process.env.VZ_E2E_OUT;
const backup = `${tmp}/home/wallet.zovezada`;
let session;

async function start(dialogs) {
  session = await startConfigured(`wallet-${Date.now()}`, { dialogs }, { settle: false });
}

async function call(name, args) {
  const answer = await session.invoke(name, args);
  assert.ok(answer.ok, `${name}: ${JSON.stringify(answer.error)}`);
  return answer.value;
}

after(async () => {
  await session?.quit();
});

test("create, see the receive code, restart, unlock, back up and restore", async () => {
  await start([backup, backup]);
  const created = await call("cmd_wallet_create", { name: "Main", password: "vault-pass" });
  assert.equal(created.mnemonic.split(" ").length, 24);
  assert.match(created.address, /^0x[0-9a-fA-F]{40}$/);

  // The code as the page would show it: the markup as an image source, never as markup.
  const svg = await call("cmd_wallet_qr", { data: created.address });
  await session.exec(
    `const img = document.createElement("img");
     img.id = "vz-qr";
     img.src = "data:image/svg+xml;charset=utf-8," + encodeURIComponent(arguments[0]);
     img.style.cssText = "position:fixed;left:0;top:0;width:400px;height:400px;z-index:2147483647;background:#fff";
     document.body.append(img);`,
    [svg],
  );
  await session.waitFor(`const img = document.getElementById("vz-qr"); return img.complete && img.naturalWidth > 0;`);
  const png = `${out}/wallet-receive-code.png`;
  writeFileSync(png, await session.screenshot());
  const decoded = execFileSync("zbarimg", ["--quiet", "--raw", "-Sdisable", "-Sqrcode.enable", png], {
    encoding: "utf8",
    stdio: ["ignore", "pipe", "ignore"],
  });
  assert.equal(decoded.trim(), created.address);

  assert.equal(await call("cmd_wallet_contact_add", { name: "Shop", address: "0xde709f2102306220921060314715629080e2fb77" }), null);
  assert.equal(await call("cmd_wallet_export_backup", { password: "backup-pass" }), backup);
  await session.quit();

  // A restart finds the wallet locked; the vault password opens it.
  await start([backup]);
  const status = await call("cmd_wallet_status");
  assert.equal(status.unlocked, false);
  assert.deepEqual(status.wallets.map((w) => [w.id, w.address]), [[created.id, created.address]]);
  assert.equal((await call("cmd_wallet_unlock", { password: "vault-pass" })).unlocked, true);
  const key = await call("cmd_wallet_reveal_private_key", { id: created.id, password: "vault-pass" });
  assert.match(key, /^[0-9a-f]{64}$/);
  assert.equal((await call("cmd_wallet_contacts"))[0].name, "Shop");

  // Removed, then restored from the backup into the emptied vault under a new vault password.
  assert.equal(await call("cmd_wallet_remove", { id: created.id }), null);
  assert.equal(await call("cmd_wallet_import_backup", { backupPassword: "backup-pass", vaultPassword: "new-vault-pass" }), 1);
  const restored = await call("cmd_wallet_status");
  assert.equal(restored.wallets[0].address, created.address);
  assert.equal(restored.wallets[0].kind, "mnemonic");
  assert.equal(
    await call("cmd_wallet_reveal_private_key", { id: restored.wallets[0].id, password: "new-vault-pass" }),
    key,
  );
});
