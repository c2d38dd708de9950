// A modal over the whole window at stacking level 60: above the full-screen player (58), below the
// shortcuts overlay and onboarding. The dimmed, blurred backdrop closes it on a click; clicks inside
// the card stay there. Each dialog sizes its own card through `cardClassName`. It is drawn into the
// document's body, so the stacking of the view that opens it cannot keep it under the title bar,
// the sidebar or the full-screen player. While it shows it holds the keyboard's focus, and Escape
// closes it as the backdrop does.
import { useRef, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { useModalFocus } from "./useModalFocus";
import "./modal.css";

export const MODAL_LEVEL = 60;

export function ModalLayer(props: {
  onClose: () => void;
  cardClassName?: string;
  label?: string;
  children: ReactNode;
}) {
  const card = useRef<HTMLDivElement>(null);
  useModalFocus(card, true, { level: MODAL_LEVEL, onEscape: props.onClose });
  return createPortal(
    // React sends a portal's events up the tree that rendered it: stop them at the layer, so a click
    // here never reaches the row or button that opened the dialog.
    <div
      className="modal-layer"
      onClick={(e) => {
        e.stopPropagation();
        props.onClose();
      }}
    >
      <div
        className={props.cardClassName ? `modal-card ${props.cardClassName}` : "modal-card"}
        ref={card}
        role="dialog"
        aria-modal="true"
        aria-label={props.label}
        tabIndex={-1}
        onClick={(e) => e.stopPropagation()}
      >
        {props.children}
      </div>
    </div>,
    document.body,
  );
}
