// When the control that has the keyboard's focus goes away (its row is removed, its form is
// replaced by the next step, it is disabled while its work runs), the browser drops the focus on
// the page itself and the next Tab starts again at the top of the window. This module puts the
// focus instead on the nearest control that is still there: the one now standing where the lost
// control stood (the next row of a list, the first control of the screen that replaced a form),
// else the nearest one before it, climbing outwards; in the end the main area itself.
import { tabStops } from "./useModalFocus";

/** One step of the way from the focused control up to the page: an element and its child on the way. */
interface Step {
  element: Element;
  child: Element;
}

/** The focusable control that now stands for `lost` inside `element`, or null. */
function standIn(element: Element, child: Element, formerIndex: number): HTMLElement | null {
  const children = [...element.children];
  // Where the child stood: it is still there (something inside it went), or its place is taken.
  const at = child.isConnected && child.parentElement === element ? children.indexOf(child) : formerIndex;
  const order = [
    ...children.slice(Math.max(0, at)),
    ...children.slice(0, Math.max(0, at)).reverse(),
  ];
  for (const candidate of order) {
    if (!(candidate instanceof HTMLElement)) continue;
    if (candidate.matches("[inert], [hidden]")) continue;
    if (candidate.tabIndex >= 0 && candidate.matches(FOCUSABLE_SELF) && usable(candidate)) return candidate;
    const first = tabStops(candidate).find(usable);
    if (first) return first;
  }
  return null;
}

const FOCUSABLE_SELF = "a[href], button, input, select, textarea, [tabindex]";

function usable(element: HTMLElement): boolean {
  return element.isConnected && !element.matches(":disabled") && element.getClientRects().length > 0;
}

let way: { steps: Step[]; indices: number[]; control: HTMLElement } | null = null;

function remember(control: HTMLElement) {
  const steps: Step[] = [];
  const indices: number[] = [];
  for (let child: Element = control, parent = control.parentElement; parent; child = parent, parent = parent.parentElement) {
    steps.push({ element: parent, child });
    indices.push([...parent.children].indexOf(child));
    if (parent === document.body) break;
  }
  way = { steps, indices, control };
}

/** Whether the remembered control can no longer hold the focus. */
function lost(control: HTMLElement): boolean {
  return !control.isConnected || !usable(control) || control.closest("[inert]") !== null;
}

function recover() {
  if (!way) return;
  const active = document.activeElement;
  if (active && active !== document.body) return;
  const { steps, indices, control } = way;
  if (!lost(control)) return;
  for (let i = 0; i < steps.length; i++) {
    const { element, child } = steps[i]!;
    if (!element.isConnected) continue;
    const target = standIn(element, child, indices[i]!);
    if (target) {
      target.focus();
      return;
    }
    // The main area, or a layer, is as far as the search climbs: it takes the focus itself.
    if (element instanceof HTMLElement && element.matches("main[tabindex], [role=dialog][tabindex]")) {
      element.focus({ preventScroll: true });
      return;
    }
  }
}

let scheduled = false;
function soon() {
  if (scheduled) return;
  scheduled = true;
  queueMicrotask(() => {
    scheduled = false;
    recover();
  });
}

/** Starts watching the page; answers a function that stops it. */
export function keepFocusOnRemoval(root: Node = document.body): () => void {
  const onFocusIn = (event: FocusEvent) => {
    if (event.target instanceof HTMLElement && event.target !== document.body) remember(event.target);
  };
  // The focus left for nowhere: the control went (recover), or the user put the focus nowhere
  // (a press on the page's empty space), which later changes must not undo.
  const onFocusOut = (event: FocusEvent) => {
    if (event.relatedTarget !== null) return;
    setTimeout(() => {
      const active = document.activeElement;
      if (active && active !== document.body) return;
      if (way && !lost(way.control)) way = null;
      else recover();
    }, 0);
  };
  const observer = new MutationObserver(soon);
  observer.observe(root, { childList: true, subtree: true, attributes: true, attributeFilter: ["disabled", "hidden", "inert"] });
  document.addEventListener("focusin", onFocusIn);
  document.addEventListener("focusout", onFocusOut);
  return () => {
    observer.disconnect();
    document.removeEventListener("focusin", onFocusIn);
    document.removeEventListener("focusout", onFocusOut);
    way = null;
  };
}
