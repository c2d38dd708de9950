// Shown while files are dragged over the window; it lets the pointer through to the web view.
export function DropOverlay() {
  return (
    <div className="drop-overlay">
      <div className="drop-overlay__card">
        <div className="drop-overlay__title">Drop to play</div>
        <div className="drop-overlay__formats">MP3 · FLAC · WAV · OGG · M4A · AAC</div>
      </div>
    </div>
  );
}
