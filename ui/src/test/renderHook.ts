// Runs a hook inside a mounted component, for tests of hooks that call the back end.
import { act, createElement } from "react";
import { createRoot } from "react-dom/client";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export function renderHook<P>(hook: (props: P) => void, props: P): { rerender(props: P): void; unmount(): void } {
  function Probe(p: { value: P }) {
    hook(p.value);
    return null;
  }
  const root = createRoot(document.createElement("div"));
  act(() => root.render(createElement(Probe, { value: props })));
  return {
    rerender: (next) => act(() => root.render(createElement(Probe, { value: next }))),
    unmount: () => act(() => root.unmount()),
  };
}
