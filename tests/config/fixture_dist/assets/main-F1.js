import { greet } from "./shared-F1.js";
document.getElementById("root").textContent = greet("main");
export const loadLazy = () => import("./lazy-F1.js");
