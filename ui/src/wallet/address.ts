// Address texts of the wallet views.

/** An address longer than 12 characters as its first 6, "…" and its last 4. */
export function shortAddress(address: string): string {
  return address.length > 12 ? `${address.slice(0, 6)}…${address.slice(-4)}` : address;
}

const ADDRESS = /^0x[a-fA-F0-9]{40}$/;

/** Whether the text, trimmed, is "0x" and 40 hex digits (the back end checks the checksum). */
export function isAddress(text: string): boolean {
  return ADDRESS.test(text.trim());
}
