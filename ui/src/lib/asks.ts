// The one way the front end drops answers that come too late: each ask is numbered, and its answer
// counts only while it is the newest ask and nobody has let go of them since. Slices hold an
// `asks()` per fetch; components hold `useAsks()`, which lets go when the component goes away.
import { useEffect, useState } from "react";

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

/** Asks of a component: an answer arriving after it has gone, or after a newer ask, is dropped. */
export function useAsks(): Asks {
  const [own] = useState(asks);
  useEffect(() => own.drop, [own]);
  return own;
}
