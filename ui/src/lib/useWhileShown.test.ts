import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { settle } from "../test/fakeBridge";
import { renderHook } from "../test/renderHook";
import { startCalls, useWhileShown } from "./useWhileShown";

/** A back-end call whose answers the test gives, one pending call at a time. */
function scriptedCall() {
  const pending: ((value: number) => void)[] = [];
  let made = 0;
  const ask = () => {
    made += 1;
    return new Promise<number>((resolve) => pending.push(resolve));
  };
  return { ask, made: () => made, answer: (value: number) => pending.shift()!(value) };
}

describe("polling", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("never starts a call while the previous one is unanswered", async () => {
    const call = scriptedCall();
    const got: number[] = [];
    const stop = startCalls(call.ask, (v) => got.push(v), { everyMs: 40 });
    await vi.advanceTimersByTimeAsync(40);
    expect(call.made()).toBe(1);
    await vi.advanceTimersByTimeAsync(400); // ten ticks while the back end is slow
    expect(call.made()).toBe(1);
    call.answer(7);
    await vi.advanceTimersByTimeAsync(40);
    expect(call.made()).toBe(2);
    expect(got).toEqual([7]);
    stop();
  });

  it("asks at once when told to, and a failed call only waits for the next tick", async () => {
    let made = 0;
    const stop = startCalls(
      () => {
        made += 1;
        return made === 1 ? Promise.reject("busy") : Promise.resolve(made);
      },
      () => {},
      { everyMs: 3000, now: true },
    );
    expect(made).toBe(1);
    await vi.advanceTimersByTimeAsync(3000);
    expect(made).toBe(2);
    stop();
    await vi.advanceTimersByTimeAsync(9000);
    expect(made).toBe(2);
  });

  it("stops when the component is hidden and drops the answer on its way", async () => {
    const call = scriptedCall();
    const got: number[] = [];
    const shown = renderHook(() => useWhileShown(call.ask, (v) => got.push(v), { everyMs: 250 }), null);
    await vi.advanceTimersByTimeAsync(250);
    shown.unmount();
    call.answer(1);
    await vi.advanceTimersByTimeAsync(1000);
    expect(call.made()).toBe(1);
    expect(got).toEqual([]);
  });
});

describe("calling once when shown", () => {
  it("asks once, asks again for a new key, and drops an answer for the old one", async () => {
    const call = scriptedCall();
    const got: number[] = [];
    const shown = renderHook<string>((key) => useWhileShown(call.ask, (v) => got.push(v), { key }), "a");
    shown.rerender("a");
    expect(call.made()).toBe(1);
    shown.rerender("b");
    expect(call.made()).toBe(2);
    call.answer(1); // the answer for "a"
    call.answer(2);
    await settle();
    expect(got).toEqual([2]);
    shown.unmount();
  });

  it("makes no call without something to ask, nor after hiding", async () => {
    const call = scriptedCall();
    const got: number[] = [];
    const shown = renderHook<boolean>((on) => useWhileShown(on ? call.ask : null, (v) => got.push(v)), false);
    expect(call.made()).toBe(0);
    shown.rerender(true);
    shown.unmount();
    call.answer(3);
    await settle();
    expect(call.made()).toBe(1);
    expect(got).toEqual([]);
  });
});
