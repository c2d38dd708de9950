// Dropping answers that come too late: each ask is numbered, and its answer counts only while it
// is the newest ask and nobody has let go of them since.

export interface Asks {
  /** Starts an ask; the function answers whether its answer still counts. */
  next(): () => boolean;
  /** Lets go of every ask on its way. */
  drop(): void;
}

export function asks(): Asks {
  let newest = 0;
  return {
    next() {
      const ask = ++newest;
      return () => ask === newest;
    },
    drop() {
      newest++;
    },
  };
}
