// Reference timing for the unlock benchmark: decrypts each keystore file with ethers'
// Wallet.fromEncryptedJson, one after another, and prints the seconds the whole pass took.
//   node unlock_timing.mjs PASSWORD FILE...
import { readFileSync } from "node:fs";
import { Wallet } from "ethers";

const [password, ...files] = process.argv.slice(2);
const texts = files.map((f) => readFileSync(f, "utf8"));
const start = process.hrtime.bigint();
for (const text of texts) await Wallet.fromEncryptedJson(text, password);
console.log(Number(process.hrtime.bigint() - start) / 1e9);
