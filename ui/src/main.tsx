// Entry of the main window's page (placeholder).
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { Placeholder } from "./placeholder";

// The palette extractor is loaded on demand so it stays out of the start-up scripts.
async function loadPaletteExtractor() {
  const { Vibrant } = await import("node-vibrant/browser");
  return Vibrant;
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Placeholder title="VevoZodid" onActivate={() => void loadPaletteExtractor()} />
  </StrictMode>,
);
