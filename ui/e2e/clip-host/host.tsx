// A test page for the browser suites: the clip bar in its Now Playing card and the lyrics panel at
// Now Playing's 360 px, on the real store and bridge module. The suite drives the store through
// window.__host (the page has no root application, so no state poll).
import { createRoot } from "react-dom/client";
import { ClipBar } from "../../src/clip";
import { LyricsPanel } from "../../src/lyrics";
import { appStore } from "../../src/store/appStore";
import "../../src/styles";
import "./host.css";

(window as unknown as { __host: unknown }).__host = { store: appStore };

createRoot(document.getElementById("root")!).render(
  <main className="host">
    <div className="host__card">
      <div className="host__spectrum" />
      <ClipBar />
    </div>
    <LyricsPanel scrollHeight="360px" />
  </main>,
);
