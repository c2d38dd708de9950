// Entry of the main window's page.
import { createRoot } from "react-dom/client";
import { App } from "./app/App";
import { keepFocusOnRemoval } from "./lib/keepFocus";
import "./styles";

keepFocusOnRemoval();
createRoot(document.getElementById("root")!).render(<App />);
