// Test-only reference for backup files, written from the format's description alone: Argon2id and
// BLAKE3 from @noble/hashes, XChaCha20-Poly1305 from @noble/ciphers, compression by the zstd command.
//   node backup.mjs write PASSWORD BODY_FILE OUT_FILE   seals the JSON text of BODY_FILE into OUT_FILE
//   node backup.mjs read PASSWORD FILE                  prints the JSON text a backup holds
import { execFileSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { readFileSync, writeFileSync } from "node:fs";
import { argon2id } from "@noble/hashes/argon2";
import { blake3 } from "@noble/hashes/blake3";
import { xchacha20poly1305 } from "@noble/ciphers/chacha";

const [mode, password, a, b] = process.argv.slice(2);
const magic = Buffer.from("ZOVEZADA", "ascii");
const keyOf = (salt) => argon2id(Buffer.from(password, "utf8"), salt, { t: 2, m: 19456, p: 1, dkLen: 32 });

if (mode === "write") {
  const compressed = execFileSync("zstd", ["-19", "-q", "-c"], { input: readFileSync(a) });
  const salt = randomBytes(16), nonce = randomBytes(24);
  const sealed = xchacha20poly1305(keyOf(salt), nonce).encrypt(compressed);
  const body = Buffer.concat([magic, Buffer.from([1]), salt, nonce, sealed]);
  writeFileSync(b, Buffer.concat([body, blake3(body)]));
} else if (mode === "read") {
  const file = readFileSync(a);
  if (file.length < 81 || !file.subarray(0, 8).equals(magic) || file[8] !== 1) throw new Error("not a backup");
  const body = file.subarray(0, file.length - 32);
  if (!Buffer.from(blake3(body)).equals(file.subarray(file.length - 32))) throw new Error("trailer differs");
  const compressed = xchacha20poly1305(keyOf(file.subarray(9, 25)), file.subarray(25, 49)).decrypt(body.subarray(49));
  process.stdout.write(execFileSync("zstd", ["-d", "-q", "-c"], { input: compressed }));
} else {
  throw new Error("usage: backup.mjs write|read …");
}
