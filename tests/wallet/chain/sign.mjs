// Signs EIP-1559 transactions with ethers, one per line of standard input:
// "secret nonce priorityFee maxFee gasLimit chainId to value dataHex" (numbers in decimal,
// secret, to and data in hex), and prints each serialized transaction on its own line.
import { Wallet } from "ethers";
import { createInterface } from "node:readline";

for await (const line of createInterface({ input: process.stdin })) {
  if (!line.trim()) continue;
  const [secret, nonce, priority, maxFee, gasLimit, chainId, to, value, data] = line.trim().split(/\s+/);
  const wallet = new Wallet("0x" + secret);
  const signed = await wallet.signTransaction({
    type: 2,
    chainId: BigInt(chainId),
    nonce: Number(nonce),
    maxPriorityFeePerGas: BigInt(priority),
    maxFeePerGas: BigInt(maxFee),
    gasLimit: BigInt(gasLimit),
    to: "0x" + to,
    value: BigInt(value),
    data: "0x" + (data === "-" ? "" : data),
    accessList: [],
  });
  console.log(signed);
}
