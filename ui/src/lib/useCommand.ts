import { useState } from "react";
import { useAsks } from "./asks";

/**
 * The busy flag and error line of a form whose button runs one command at a time. `run` clears
 * the error, keeps the form busy while the work runs and shows its failure as `describe` words it;
 * a failure `describe` answers null for (a cancelled dialog) shows nothing and calls `onCancel`.
 * The work is given `current`, false once the form has gone or a newer run began; nothing is set then.
 */
export function useCommand(describe: (error: unknown) => string | null) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const runs = useAsks();
  const run = async (work: (current: () => boolean) => Promise<void>, onCancel?: () => void) => {
    const current = runs.next();
    setBusy(true);
    setError(null);
    try {
      await work(current);
    } catch (e) {
      if (!current()) return;
      const text = describe(e);
      if (text === null) onCancel?.();
      else setError(text);
    } finally {
      if (current()) setBusy(false);
    }
  };
  return { busy, error, setError, run };
}
