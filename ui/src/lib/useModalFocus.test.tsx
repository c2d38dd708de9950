import { AnimatePresence, LazyMotion, domMin } from "./motion";
import { act, useRef, type ReactNode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import "../test/renderHook";
import { LAYER_LEVEL, ModalLayer } from "./ModalLayer";
import { useModalFocus } from "./useModalFocus";

let host: HTMLDivElement;
let root: Root;
let opener: HTMLButtonElement;

beforeEach(() => {
  document.body.innerHTML = "";
  opener = document.createElement("button");
  opener.textContent = "open";
  document.body.append(opener);
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  opener.focus();
});

afterEach(() => act(() => root.unmount()));

// With the animation features the page's root loads, so that a leaving layer fades as it does there.
const render = (node: ReactNode) => act(() => root.render(<LazyMotion features={domMin}>{node}</LazyMotion>));
const key = (init: KeyboardEventInit) => {
  const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  act(() => void (document.activeElement ?? document.body).dispatchEvent(event));
  return event;
};
const focused = () => document.activeElement?.getAttribute("data-id") ?? document.activeElement?.tagName;

function Dialog(props: { onClose: () => void }) {
  return (
    <ModalLayer onClose={props.onClose}>
      <button data-id="first">first</button>
      <input data-id="name" autoFocus />
      <button data-id="disabled" disabled>
        off
      </button>
      <button data-id="last">last</button>
    </ModalLayer>
  );
}

describe("a modal layer and the keyboard", () => {
  it("takes the focus on its field, keeps Tab inside, closes on Escape and gives the focus back", () => {
    const onClose = vi.fn();
    render(<Dialog onClose={onClose} />);
    expect(focused()).toBe("name");
    expect(document.querySelector<HTMLElement>("body > .modal-layer")?.style.zIndex).toBe(String(LAYER_LEVEL.dialog));

    (document.querySelector('[data-id="last"]') as HTMLElement).focus();
    expect(key({ key: "Tab" }).defaultPrevented).toBe(true);
    expect(focused()).toBe("first");
    key({ key: "Tab", shiftKey: true });
    expect(focused()).toBe("last");
    // Between its edges Tab is the browser's own.
    (document.querySelector('[data-id="name"]') as HTMLElement).focus();
    expect(key({ key: "Tab" }).defaultPrevented).toBe(false);

    // Focus moved behind the layer comes back into it.
    opener.focus();
    expect(focused()).toBe("name");

    key({ key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
    render(null);
    expect(document.activeElement).toBe(opener);
  });

  it("lets a control inside keep an Escape it acted on", () => {
    const onClose = vi.fn();
    render(<Dialog onClose={onClose} />);
    const field = document.querySelector('[data-id="name"]') as HTMLElement;
    field.addEventListener("keydown", (e) => e.key === "Escape" && e.preventDefault());
    key({ key: "Escape" });
    expect(onClose).not.toHaveBeenCalled();
  });

  it("answers only in the topmost layer: a higher level over a later one, and without a close no Escape; the layer under takes the focus when the top one goes", () => {
    const onDialog = vi.fn();
    function Cover(props: { open: boolean }) {
      const ref = useRef<HTMLDivElement>(null);
      useModalFocus(ref, props.open, { level: 70 });
      return (
        <div ref={ref} tabIndex={-1}>
          <button data-id="cover">cover</button>
        </div>
      );
    }
    render(
      <>
        <Cover open />
        <Dialog onClose={onDialog} />
      </>,
    );
    // The dialog opened later but lies lower: the cover keeps the focus and the keys.
    expect(focused()).toBe("cover");
    key({ key: "Tab" });
    expect(focused()).toBe("cover");
    key({ key: "Escape" });
    expect(onDialog).not.toHaveBeenCalled();

    render(
      <>
        <Cover open={false} />
        <Dialog onClose={onDialog} />
      </>,
    );
    // The layer under the one that went takes the focus at once (its field), not the page.
    expect(focused()).toBe("name");
    key({ key: "Tab" });
    expect(["first", "name", "last"]).toContain(focused());
    key({ key: "Escape" });
    expect(onDialog).toHaveBeenCalledTimes(1);
  });
});

// A layer with a look of its own, as the full-screen player, the welcome and the shortcuts card
// are: a long fade-out keeps it in the page after it was closed.
function Own(props: { open: boolean; onClose?: () => void; backdrop?: boolean }) {
  return (
    <AnimatePresence>
      {props.open && (
        <ModalLayer
          level={LAYER_LEVEL.fullScreen}
          onClose={props.onClose}
          label="own"
          look={{
            backdrop: props.backdrop ? { className: "own-backdrop" } : null,
            card: { className: "own", "data-step": 2, exit: { opacity: 0 }, transition: { duration: 30 } },
          }}
        >
          <button data-id="inside">inside</button>
        </ModalLayer>
      )}
    </AnimatePresence>
  );
}

describe("a layer with a look of its own", () => {
  it("without a backdrop is itself the layer at its level; without a close Escape leaves it; leaving, it gives the keyboard back before its fade ends", () => {
    render(<Own open />);
    const layer = document.querySelector<HTMLElement>("body > .own")!;
    expect(layer.getAttribute("role")).toBe("dialog");
    expect(layer.className).toBe("own");
    expect(layer.dataset.step).toBe("2");
    expect(layer.style.zIndex).toBe(String(LAYER_LEVEL.fullScreen));
    expect(focused()).toBe("inside");
    expect(key({ key: "Escape" }).defaultPrevented).toBe(false);
    expect(layer.isConnected).toBe(true);

    render(<Own open={false} />);
    expect(layer.isConnected).toBe(true);
    expect(document.activeElement).toBe(opener);
    expect(key({ key: "Tab" }).defaultPrevented).toBe(false);
    opener.focus();
    expect(document.activeElement).toBe(opener);
  });

  it("closes on a click on its own backdrop, never on one inside its card", () => {
    const onClose = vi.fn();
    render(<Own open backdrop onClose={onClose} />);
    const backdrop = document.querySelector<HTMLElement>("body > .own-backdrop")!;
    expect(backdrop.style.zIndex).toBe(String(LAYER_LEVEL.fullScreen));
    expect(backdrop.querySelector(".own")?.className).toBe("own");
    act(() => (document.querySelector('[data-id="inside"]') as HTMLElement).click());
    expect(onClose).not.toHaveBeenCalled();
    act(() => backdrop.click());
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
