// Entry of the main window's page.
import "./lib/startMark";
import { createRoot } from "react-dom/client";
import { App } from "./app/App";
import { LazyMotion, domMin } from "./lib/motion";
import { keepFocusOnRemoval } from "./lib/keepFocus";
import "./styles";

// The page's start-up phases, read by the start-up benchmark: every imported module has run by now.
performance.mark("vz:entry");
keepFocusOnRemoval();
createRoot(document.getElementById("root")!).render(
  <LazyMotion features={domMin}>
    <App />
  </LazyMotion>,
);
