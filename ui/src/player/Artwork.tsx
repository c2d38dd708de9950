// A track's cover as an image element (never a CSS url(), so no address is ever written into a
// style), or the accent gradient with an optional placeholder icon. An address that fails to load
// shows the placeholder rather than the broken-image glyph.
import { useState, type ReactNode } from "react";
import "./artwork.css";

export function Artwork(props: { url: string | null; className: string; placeholder?: ReactNode }) {
  const [failed, setFailed] = useState<string | null>(null);
  const shown = props.url && props.url !== failed ? props.url : null;
  return (
    <div className={`artwork ${props.className}`}>
      {shown ? (
        <img className="artwork__img" src={shown} alt="" draggable={false} onError={() => setFailed(shown)} />
      ) : (
        props.placeholder
      )}
    </div>
  );
}
