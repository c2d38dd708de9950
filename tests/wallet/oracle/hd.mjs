// Test-only reference for phrase keys, on ethers.
//   node hd.mjs PHRASE...   prints, one line per phrase, the key of m/44'/60'/0'/0/0 (64 hex digits) and its address
import { HDNodeWallet } from "ethers";

for (const phrase of process.argv.slice(2)) {
  const wallet = HDNodeWallet.fromPhrase(phrase);
  console.log(wallet.privateKey.slice(2), wallet.address);
}
