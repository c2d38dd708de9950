// The keyboard side of every layer that covers the window: while it is open it holds the focus,
// keeps Tab and Shift+Tab inside itself, closes on Escape when it can be closed, and when it goes
// it gives the focus back to the element that had it. Layers may lie over each other (a dialog
// over the full-screen player, the shortcuts card over a dialog): only the topmost one, by its
// stacking level and then by the order they opened, answers the keyboard.
import { useEffect, useRef, type RefObject } from "react";

export interface ModalFocusOptions {
  /** The layer's stacking level (its z-index); higher levels lie on top. */
  level: number;
  /** Closes the layer; without it Escape leaves the layer open. */
  onEscape?: () => void;
}

interface Layer {
  element: HTMLElement;
  level: number;
  order: number;
  escape: () => (() => void) | undefined;
}

const layers: Layer[] = [];
let opened = 0;

function topLayer(): Layer | undefined {
  let top: Layer | undefined;
  for (const layer of layers) {
    if (!top || layer.level > top.level || (layer.level === top.level && layer.order > top.order)) top = layer;
  }
  return top;
}

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), ' +
  'textarea:not([disabled]), [tabindex]:not([tabindex="-1"]), [contenteditable="true"]';

/** The elements Tab reaches inside `container`, in document order. */
export function tabStops(container: HTMLElement): HTMLElement[] {
  return [...container.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (element) => element.tabIndex >= 0 && !element.closest("[inert], [hidden]"),
  );
}

// A field first (the name to type, the signature to paste), else the first control, else the layer.
function focusInto(layer: Layer, from: "start" | "end" = "start") {
  const stops = tabStops(layer.element);
  const target =
    from === "end" ? stops.at(-1) : (stops.find((e) => e.matches("input, textarea")) ?? stops[0]);
  (target ?? layer.element).focus({ preventScroll: true });
}

function onKeyDown(event: KeyboardEvent) {
  const top = topLayer();
  if (!top || event.defaultPrevented) return;
  if (event.key === "Escape") {
    const close = top.escape();
    if (!close) return;
    event.preventDefault();
    close();
    return;
  }
  if (event.key !== "Tab" || event.altKey || event.ctrlKey || event.metaKey) return;
  const stops = tabStops(top.element);
  const active = document.activeElement;
  const inside = active instanceof Node && top.element.contains(active);
  const first = stops[0];
  const last = stops.at(-1);
  if (!first || !last) {
    event.preventDefault();
    top.element.focus({ preventScroll: true });
  } else if (!inside) {
    event.preventDefault();
    focusInto(top, event.shiftKey ? "end" : "start");
  } else if (event.shiftKey && (active === first || active === top.element)) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && active === last) {
    event.preventDefault();
    first.focus();
  }
}

// Focus that lands behind the top layer (a script's focus(), a click on something it covers only
// in part) is brought back into it.
function onFocusIn(event: FocusEvent) {
  const top = topLayer();
  if (top && event.target instanceof Node && !top.element.contains(event.target)) focusInto(top);
}

function register(layer: Layer) {
  if (layers.length === 0) {
    document.addEventListener("keydown", onKeyDown);
    document.addEventListener("focusin", onFocusIn);
  }
  layers.push(layer);
}

function unregister(layer: Layer) {
  layers.splice(layers.indexOf(layer), 1);
  if (layers.length === 0) {
    document.removeEventListener("keydown", onKeyDown);
    document.removeEventListener("focusin", onFocusIn);
  }
}

/**
 * Makes the element at `ref` a modal layer while `open` is true. The element should carry
 * tabIndex -1, so that a layer without controls can hold the focus itself.
 */
export function useModalFocus(ref: RefObject<HTMLElement | null>, open: boolean, options: ModalFocusOptions): void {
  const escape = useRef(options.onEscape);
  escape.current = options.onEscape;
  const { level } = options;
  // What had the focus before the layer opened, read while rendering the open layer: by the time
  // its effect runs, a field of the layer with autoFocus has already taken the focus.
  const opener = useRef<Element | null>(null);
  const wasOpen = useRef(false);
  if (open && !wasOpen.current) opener.current = document.activeElement;
  wasOpen.current = open;
  useEffect(() => {
    const element = ref.current;
    if (!open || !element) return;
    const from = opener.current;
    const layer: Layer = { element, level, order: ++opened, escape: () => escape.current };
    register(layer);
    // A field the layer focused itself (autoFocus) keeps the focus.
    if (topLayer() === layer && !element.contains(document.activeElement)) focusInto(layer);
    return () => {
      unregister(layer);
      if (from instanceof HTMLElement && from !== document.body && from.isConnected && !element.contains(from)) {
        from.focus({ preventScroll: true });
      }
      // A layer that lies under this one (the pairing under the welcome) takes the focus now,
      // unless it already has it; with no layer left and nothing to give the focus back to, the
      // main area takes it, so the next Tab goes on from there and not from the window's top.
      const below = topLayer();
      const active = document.activeElement;
      if (below && !(active instanceof Node && below.element.contains(active))) focusInto(below);
      else if (!below && (!active || active === document.body || element.contains(active))) {
        document.querySelector<HTMLElement>("main[tabindex]")?.focus({ preventScroll: true });
      }
    };
  }, [open, level, ref]);
}
