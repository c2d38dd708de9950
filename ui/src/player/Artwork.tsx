// A track's cover as an image element (never a CSS url(), so no address is ever written into a
// style), or the accent gradient with an optional placeholder icon.
import type { ReactNode } from "react";
import "./artwork.css";

export function Artwork(props: { url: string | null; className: string; placeholder?: ReactNode }) {
  return (
    <div className={`artwork ${props.className}`}>
      {props.url ? (
        <img className="artwork__img" src={props.url} alt="" draggable={false} />
      ) : (
        props.placeholder
      )}
    </div>
  );
}
