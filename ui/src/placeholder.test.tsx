import { describe, expect, it } from "vitest";
import { createRoot } from "react-dom/client";
import { act } from "react";
import { Placeholder } from "./placeholder";

describe("placeholder page", () => {
  it("renders its title", async () => {
    const host = document.createElement("div");
    (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
    await act(async () => createRoot(host).render(<Placeholder title="VevoZodid" />));
    expect(host.textContent).toBe("VevoZodid");
  });
});
