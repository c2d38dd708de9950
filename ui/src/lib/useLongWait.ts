import { useEffect, useState } from "react";

/** How long a wait may run before the control shows that work is going on. */
export const LONG_WAIT_MS = 300;

/** True once `waiting` has stayed true for LONG_WAIT_MS; a quick answer never flashes a busy label. */
export function useLongWait(waiting: boolean): boolean {
  const [long, setLong] = useState(false);
  useEffect(() => {
    if (!waiting) {
      setLong(false);
      return;
    }
    const timer = setTimeout(() => setLong(true), LONG_WAIT_MS);
    return () => clearTimeout(timer);
  }, [waiting]);
  return long && waiting;
}
