// Entry of the mini window's page: independent of the main page, sharing only the stylesheet and
// the stored language.
import { createRoot } from "react-dom/client";
import { MiniPlayerCard } from "./mini/MiniPlayerCard";
import "./styles";

createRoot(document.getElementById("root")!).render(<MiniPlayerCard />);
