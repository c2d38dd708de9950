// The lyrics view: one panel in a centred column, its scroll area the window height minus 240 px.
import { LyricsPanel } from "./LyricsPanel";

export function LyricsPage() {
  return (
    <section className="lyrics-page">
      <LyricsPanel />
    </section>
  );
}
