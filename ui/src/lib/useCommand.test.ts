import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import { settle } from "../test/fakeBridge";
import { renderHook } from "../test/renderHook";
import { useCommand } from "./useCommand";

/** Work whose outcome the test decides, one pending run after another. */
function scriptedWork() {
  const pending: { resolve: () => void; reject: (e: unknown) => void }[] = [];
  const seen: boolean[] = [];
  const work = (current: () => boolean) =>
    new Promise<void>((resolve, reject) => pending.push({ resolve, reject })).then(() => void seen.push(current()));
  return { work, pending, seen };
}

describe("a form's command", () => {
  it("drops the answer of a run overtaken by a newer one, and of a run the gone form started", async () => {
    const describeError = vi.fn((e: unknown) => String(e));
    let form!: ReturnType<typeof useCommand>;
    const shown = renderHook(() => void (form = useCommand(describeError)), null);
    const runs = scriptedWork();
    /** Does `change` and lets React take in what follows from it. */
    const step = (change: () => void) => act(async () => (change(), await settle()));
    await step(() => void form.run(runs.work));
    await step(() => void form.run(runs.work));
    await step(() => runs.pending[1]!.resolve());
    await step(() => runs.pending[0]!.reject("late"));
    expect(runs.seen).toEqual([true]);
    expect(describeError).not.toHaveBeenCalled();
    expect({ busy: form.busy, error: form.error }).toEqual({ busy: false, error: null });

    await step(() => void form.run(runs.work));
    shown.unmount();
    runs.pending[2]!.resolve();
    await settle();
    expect(runs.seen, "the work is told its form has gone").toEqual([true, false]);
  });
});
