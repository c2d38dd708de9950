// The first start's welcome: shown until it is finished or skipped, which is remembered as the
// time of completion.
import { readSetting, writeSetting } from "../lib/storage";

export const ONBOARDING_KEY = "vevozodid.onboarding.completed";

/** Only the record's presence counts: a missing or empty value (or unreadable storage) shows it. */
export function onboardingCompleted(): boolean {
  const stored = readSetting(ONBOARDING_KEY);
  return stored !== null && stored !== "";
}

/** Stores the time of completion, e.g. 2026-01-31T12:00:00.000Z; a failed write is ignored. */
export function completeOnboarding(now: Date = new Date()): void {
  writeSetting(ONBOARDING_KEY, now.toISOString());
}
