// The five-step welcome over the whole window at the first start.
import {
  ArrowRightIcon,
  BellIcon,
  CloudIcon,
  FolderOpenIcon,
  MusicNotesIcon,
  PlayCircleIcon,
  type Icon,
} from "@phosphor-icons/react";
import { AnimatePresence, motion } from "../lib/motion";
import { useState } from "react";
import { useTranslation } from "../i18n";
import { LAYER_LEVEL, ModalLayer } from "../lib/ModalLayer";
import { completeOnboarding, onboardingCompleted } from "./onboarding";
import "./onboarding.css";

const STEPS: readonly Icon[] = [MusicNotesIcon, FolderOpenIcon, CloudIcon, BellIcon, PlayCircleIcon];
const EASE = [0.32, 0.72, 0, 1] as const;

export function Onboarding() {
  const { t } = useTranslation();
  const [open, setOpen] = useState(() => !onboardingCompleted());
  const [step, setStep] = useState(0);
  const last = step === STEPS.length - 1;
  const StepIcon = STEPS[step]!;
  const n = step + 1;

  const complete = () => {
    completeOnboarding();
    setOpen(false);
  };

  return (
    <AnimatePresence>
      {open && (
        // It holds the focus; Escape skips it, as its Skip button does, for good.
        <ModalLayer
          onClose={complete}
          level={LAYER_LEVEL.onboarding}
          label={t(`ob.s${n}eyebrow`)}
          look={{
            backdrop: null,
            card: {
              className: "onboarding",
              "data-step": n,
              initial: { opacity: 0 },
              animate: { opacity: 1 },
              exit: { opacity: 0 },
              transition: { duration: 0.3 },
            },
          }}
        >
          <div className="onboarding__column">
            <AnimatePresence mode="wait" initial={false}>
              <motion.div
                key={step}
                className="onboarding__step"
                initial={{ opacity: 0, y: 24 }}
                animate={{ opacity: 1, y: 0 }}
                exit={{ opacity: 0, y: -16 }}
                transition={{ duration: 0.38, ease: EASE }}
              >
                <motion.div
                  className="onboarding__tile"
                  initial={{ scale: 0.9 }}
                  animate={{ scale: 1 }}
                  transition={{ delay: 0.08, duration: 0.38, ease: EASE }}
                >
                  <StepIcon size={64} weight="duotone" />
                </motion.div>
                <div className="onboarding__eyebrow">{t(`ob.s${n}eyebrow`)}</div>
                <h1 className="onboarding__title">{t(`ob.s${n}title`)}</h1>
                <p className="onboarding__body">{t(`ob.s${n}body`)}</p>
              </motion.div>
            </AnimatePresence>
            <button
              type="button"
              className="onboarding__next"
              onClick={() => (last ? complete() : setStep(step + 1))}
            >
              {t(last ? "ob.start" : "ob.continue")}
              <ArrowRightIcon size={16} weight="bold" />
            </button>
            <div className="onboarding__dots">
              {STEPS.map((_, i) => (
                <button
                  key={i}
                  type="button"
                  className={i === step ? "onboarding__dot onboarding__dot--current" : "onboarding__dot"}
                  aria-label={t(`ob.s${i + 1}eyebrow`)}
                  aria-current={i === step ? "step" : undefined}
                  onClick={() => setStep(i)}
                />
              ))}
            </div>
            <button type="button" className="onboarding__skip" onClick={complete}>
              {t("ob.skip")}
            </button>
          </div>
        </ModalLayer>
      )}
    </AnimatePresence>
  );
}
