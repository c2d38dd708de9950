// A modal over the whole window at stacking level 60: above the full-screen player (58), below the
// shortcuts overlay and onboarding. The dimmed, blurred backdrop closes it on a click; clicks inside
// the card stay there. Each dialog sizes its own card through `cardClassName`.
import type { ReactNode } from "react";
import "./modal.css";

export function ModalLayer(props: {
  onClose: () => void;
  cardClassName?: string;
  label?: string;
  children: ReactNode;
}) {
  return (
    <div className="modal-layer" onClick={props.onClose}>
      <div
        className={props.cardClassName ? `modal-card ${props.cardClassName}` : "modal-card"}
        role="dialog"
        aria-modal="true"
        aria-label={props.label}
        onClick={(e) => e.stopPropagation()}
      >
        {props.children}
      </div>
    </div>
  );
}
