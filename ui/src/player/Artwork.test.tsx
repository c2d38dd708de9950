import { act } from "react";
import { createRoot } from "react-dom/client";
import { expect, it } from "vitest";
import "../test/renderHook";
import { Artwork } from "./Artwork";

it("a cover that fails to load shows the placeholder, and a new address is tried again", () => {
  const host = document.createElement("div");
  const root = createRoot(host);
  const show = (url: string) =>
    act(() => root.render(<Artwork url={url} className="c" placeholder={<span className="none" />} />));
  show("https://img.test/missing.jpg");
  act(() => void host.querySelector("img")!.dispatchEvent(new Event("error")));
  expect(host.querySelector("img")).toBeNull();
  expect(host.querySelector(".none")).not.toBeNull();

  show("https://img.test/next.jpg");
  expect(host.querySelector("img")?.getAttribute("src")).toBe("https://img.test/next.jpg");
  act(() => root.unmount());
});
