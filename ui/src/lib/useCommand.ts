import { useState } from "react";
import { useAlive } from "./useAlive";

/**
 * The busy flag and error line of a form whose button runs one command at a time. `run` clears
 * the error, keeps the form busy while the work runs and shows its failure as `describe` words it;
 * a failure `describe` answers null for (a cancelled dialog) shows nothing and calls `onCancel`.
 * Nothing is set once the form has gone.
 */
export function useCommand(describe: (error: unknown) => string | null) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const alive = useAlive();
  const run = async (work: () => Promise<void>, onCancel?: () => void) => {
    setBusy(true);
    setError(null);
    try {
      await work();
    } catch (e) {
      if (!alive.current) return;
      const text = describe(e);
      if (text === null) onCancel?.();
      else setError(text);
    } finally {
      if (alive.current) setBusy(false);
    }
  };
  return { busy, error, setError, run, alive };
}
