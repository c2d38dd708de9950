// The reference card of keyboard shortcuts. Cmd/Ctrl + / opens and closes it wherever the focus
// is, text fields included; Escape closes it as the other layers are closed.
import { XIcon } from "@phosphor-icons/react";
import { AnimatePresence } from "../lib/motion";
import { useEffect, useState } from "react";
import { useTranslation } from "../i18n";
import { LAYER_LEVEL, ModalLayer } from "../lib/ModalLayer";
import { shortcutSections } from "./shortcuts";
import "./shortcuts.css";

const EASE = [0.32, 0.72, 0, 1] as const;
const SECTIONS = shortcutSections();

/**
 * How far a key scrolls the card, in pixels, or null for a key that does not scroll it: the arrows
 * by a row or so, Page Up and Page Down by most of what shows, Home and End to the ends.
 */
export function scrollStep(key: string, shownHeight: number, fullHeight: number): number | null {
  switch (key) {
    case "ArrowDown":
      return 40;
    case "ArrowUp":
      return -40;
    case "PageDown":
      return Math.max(40, shownHeight * 0.9);
    case "PageUp":
      return -Math.max(40, shownHeight * 0.9);
    case "End":
      return fullHeight;
    case "Home":
      return -fullHeight;
    default:
      return null;
  }
}

export function ShortcutsOverlay() {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const close = () => setOpen(false);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if ((event.ctrlKey || event.metaKey) && event.key === "/") {
        event.preventDefault();
        if (!event.repeat) setOpen((was) => !was);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  return (
    <AnimatePresence>
      {open && (
        <ModalLayer
          onClose={close}
          level={LAYER_LEVEL.shortcuts}
          label={t("kbd.title")}
          look={{
            backdrop: {
              className: "shortcuts",
              initial: { opacity: 0 },
              animate: { opacity: 1 },
              exit: { opacity: 0 },
              transition: { duration: 0.18 },
            },
            card: {
              className: "shortcuts__panel",
              // The card scrolls when the window is too low for it; these keys are its own, not the
              // player's (the arrows would otherwise skip tracks and change the volume behind it).
              onKeyDown: (event) => {
                const card = event.currentTarget;
                if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
                const by = scrollStep(event.key, card.clientHeight, card.scrollHeight);
                if (by === null) return;
                event.preventDefault();
                card.scrollBy({ top: by });
              },
              initial: { opacity: 0, y: 20, scale: 0.96 },
              animate: { opacity: 1, y: 0, scale: 1 },
              exit: { opacity: 0, y: 20, scale: 0.96 },
              transition: { duration: 0.24, ease: EASE },
            },
          }}
        >
          <header className="shortcuts__header">
            <div>
              <div className="view__eyebrow">{t("kbd.eyebrow")}</div>
              <h2 className="shortcuts__title">{t("kbd.title")}</h2>
            </div>
            <button type="button" className="shortcuts__close" aria-label={t("common.close")} onClick={close}>
              <XIcon size={16} weight="bold" />
            </button>
          </header>
          {SECTIONS.map(({ section, entries }) => (
            <section key={section} className="shortcuts__section">
              <h3 className="shortcuts__section-title">{t(section)}</h3>
              <ul className="shortcuts__list">
                {entries.map((entry) => (
                  <li key={entry.keys} className="shortcuts__row">
                    <span className="shortcuts__label">{t(entry.label)}</span>
                    <kbd className="shortcuts__keys">{entry.keys}</kbd>
                  </li>
                ))}
              </ul>
            </section>
          ))}
        </ModalLayer>
      )}
    </AnimatePresence>
  );
}
