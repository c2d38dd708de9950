// Entry of the main window's page.
import { createRoot } from "react-dom/client";
import { App } from "./app/App";
import { installDragRegions } from "./bridge";
import { keepFocusOnRemoval } from "./lib/keepFocus";
import "./styles";

installDragRegions();
keepFocusOnRemoval();
createRoot(document.getElementById("root")!).render(<App />);
