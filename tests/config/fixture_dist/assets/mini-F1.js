import { greet } from "./shared-F1.js";
document.getElementById("root").textContent = greet("mini");
