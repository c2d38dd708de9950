// Entry of the main window's page.
import "./lib/startMark";
import { createRoot } from "react-dom/client";
import { App } from "./app/App";
import { LazyMotion, domMin } from "./lib/motion";
import { keepFocusOnRemoval } from "./lib/keepFocus";
import { applyTheme, readTheme } from "./theme/theme";
import "./styles";

// The page's start-up phases, read by the start-up benchmark: every imported module has run by now.
performance.mark("vz:entry");
keepFocusOnRemoval();
// The theme is on the document before the first render, so that the first layout, which the
// render's layout effects force, is the one painted: set after it, the whole page was styled again.
applyTheme(readTheme());
createRoot(document.getElementById("root")!).render(
  <LazyMotion features={domMin}>
    <App />
  </LazyMotion>,
);
