// Small text formatters shared by several views.

/** An address longer than 12 characters as its first 6, "…" and its last 4. */
export function shortAddress(address: string): string {
  return address.length > 12 ? `${address.slice(0, 6)}…${address.slice(-4)}` : address;
}
