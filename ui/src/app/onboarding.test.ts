import { describe, expect, it } from "vitest";
import { ONBOARDING_KEY, completeOnboarding, onboardingCompleted } from "./onboarding";

describe("onboarding record", () => {
  it.each([
    [null, false],
    ["", false],
    ["2026-01-31T12:00:00.000Z", true],
    ["anything", true],
  ])("stored %j counts as completed: %s", (stored, completed) => {
    localStorage.clear();
    if (stored !== null) localStorage.setItem(ONBOARDING_KEY, stored);
    expect(onboardingCompleted()).toBe(completed);
  });

  it("completion stores the time in UTC with milliseconds", () => {
    completeOnboarding(new Date(Date.UTC(2026, 0, 31, 12, 0, 0, 7)));
    expect(localStorage.getItem(ONBOARDING_KEY)).toBe("2026-01-31T12:00:00.007Z");
  });
});
