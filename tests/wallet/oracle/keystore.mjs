// Test-only reference for keystores, on ethers.
//   node keystore.mjs decrypt FILE PASSWORD          prints the key as 64 hex digits
//   node keystore.mjs encrypt KEYHEX PASSWORD scrypt  prints a keystore ethers wrote (N = 1024)
//   node keystore.mjs encrypt KEYHEX PASSWORD pbkdf2  prints a PBKDF2 keystore made from ethers' PBKDF2 and Keccak,
//                                                     checked by ethers' own reader first
import { readFileSync } from "node:fs";
import { createCipheriv, randomBytes } from "node:crypto";
import { Wallet, decryptKeystoreJsonSync, encryptKeystoreJsonSync, keccak256, pbkdf2, toUtf8Bytes, hexlify, concat } from "ethers";

const [mode, a, password, kdf] = process.argv.slice(2);
const strip = (h) => h.replace(/^0x/, "");

if (mode === "decrypt") {
  const account = decryptKeystoreJsonSync(readFileSync(a, "utf8"), password);
  console.log(strip(account.privateKey));
} else if (mode === "encrypt" && kdf === "scrypt") {
  const wallet = new Wallet("0x" + a);
  console.log(encryptKeystoreJsonSync({ address: wallet.address, privateKey: wallet.privateKey }, password, { scrypt: { N: 1024 } }));
} else if (mode === "encrypt" && kdf === "pbkdf2") {
  const salt = randomBytes(32), iv = randomBytes(16), c = 4096;
  const dk = Buffer.from(strip(pbkdf2(toUtf8Bytes(password), salt, c, 32, "sha256")), "hex");
  const cipher = createCipheriv("aes-128-ctr", dk.subarray(0, 16), iv);
  const ciphertext = Buffer.concat([cipher.update(Buffer.from(a, "hex")), cipher.final()]);
  const mac = keccak256(concat([dk.subarray(16, 32), ciphertext]));
  const json = JSON.stringify({
    crypto: { cipher: "aes-128-ctr", cipherparams: { iv: hexlify(iv).slice(2) }, ciphertext: ciphertext.toString("hex"),
              kdf: "pbkdf2", kdfparams: { c, dklen: 32, prf: "hmac-sha256", salt: hexlify(salt).slice(2) }, mac: strip(mac) },
    id: "3198bc9c-6672-4ab3-9995-4942343ae5b6", version: 3 });
  if (strip(decryptKeystoreJsonSync(json, password).privateKey) !== a) throw new Error("ethers does not read it");
  console.log(json);
} else {
  console.error("usage: keystore.mjs decrypt FILE PASSWORD | encrypt KEYHEX PASSWORD scrypt|pbkdf2");
  process.exit(2);
}
