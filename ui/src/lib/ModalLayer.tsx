// The one way to lay something over the whole window. The layer is drawn into the document's
// body, so the stacking of the view that opens it cannot keep it under the title bar, the sidebar
// or another layer, and lies at its level of `LAYER_LEVEL`. While it shows it holds the keyboard's
// focus (useModalFocus); a layer that can be closed closes on Escape and on a click on its backdrop.
// Dialogs share one look, a dimmed, blurred backdrop around a card each sizes through
// `cardClassName`; a layer with a look of its own (the shortcuts card, the welcome, the full-screen
// player) brings its backdrop's and card's props, motion included, or no backdrop when its card
// covers the window itself.
import { motion, useIsPresent, type HTMLMotionProps } from "./motion";
import { useRef, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { useModalFocus } from "./useModalFocus";
import "./modal.css";

/** The stacking levels (z-index) of the layers, lowest first; the pairing overlay lies under them all at 55. */
export const LAYER_LEVEL = {
  fullScreen: 58,
  dialog: 60,
  shortcuts: 70,
  onboarding: 80,
} as const;

type Part = Omit<HTMLMotionProps<"div">, "children" | "ref" | "onClick" | "role" | "tabIndex" | "aria-modal"> & {
  [data: `data-${string}`]: string | number | undefined;
};

export interface ModalLayerProps {
  /** Closes the layer on Escape and on a click on its backdrop; without it only the layer's own controls hide it. */
  onClose?: () => void;
  /** Its stacking level; a dialog's by default. */
  level?: number;
  label?: string;
  /** The dialog card's own class, beside the shared card look. */
  cardClassName?: string;
  /** A look of its own in place of the shared one: the props of its backdrop (null: none) and of its card. */
  look?: { backdrop: Part | null; card: Part };
  children: ReactNode;
}

export function ModalLayer(props: ModalLayerProps) {
  const card = useRef<HTMLDivElement>(null);
  const { onClose, look, level = LAYER_LEVEL.dialog } = props;
  // A layer that is leaving (its fade-out under AnimatePresence) gives the keyboard back at once.
  const present = useIsPresent();
  useModalFocus(card, present, { level, onEscape: onClose });
  const cardProps = look?.card ?? {
    className: props.cardClassName ? `modal-card ${props.cardClassName}` : "modal-card",
  };
  const backdrop = look ? look.backdrop : { className: "modal-layer" };
  const dialog = (
    <motion.div
      {...cardProps}
      style={backdrop ? cardProps.style : { ...cardProps.style, zIndex: level }}
      ref={card}
      role="dialog"
      aria-modal="true"
      aria-label={props.label}
      tabIndex={-1}
      // React sends a portal's events up the tree that rendered it: stop them at the layer, so a
      // click here never reaches the row or button that opened it, nor the backdrop's close.
      onClick={(e) => e.stopPropagation()}
    >
      {props.children}
    </motion.div>
  );
  return createPortal(
    backdrop ? (
      <motion.div
        {...backdrop}
        style={{ ...backdrop.style, zIndex: level }}
        onClick={(e) => {
          e.stopPropagation();
          onClose?.();
        }}
      >
        {dialog}
      </motion.div>
    ) : (
      dialog
    ),
    document.body,
  );
}
