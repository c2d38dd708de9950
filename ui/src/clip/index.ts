// The A–B clip bar, mounted on Now Playing under the spectrum display.
export { ClipBar } from "./ClipBar";
