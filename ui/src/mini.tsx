// Entry of the mini window's page (placeholder).
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { Placeholder } from "./placeholder";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Placeholder title="VevoZodid Mini" />
  </StrictMode>,
);
