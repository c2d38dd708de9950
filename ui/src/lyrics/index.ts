// What the player views mount: the lyrics panel (Now Playing's lyrics tab, at 360 px) and the lyrics page.
export { LyricsPanel } from "./LyricsPanel";
export { LyricsPage } from "./LyricsPage";
