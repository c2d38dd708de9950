// The streaming service's catalogue as the player sees it: where its artwork and pairing page live,
// and the mapping from a catalogue record to the player's `Track`.
import type { StreamingTrack } from "../bridge";
import type { Track } from "../store/track";

/**
 * The streaming service's origin as the back end uses it (it answers it in "cmd_app_info");
 * relative artwork paths of catalogue records are served from it. null until it is known.
 */
let serviceOrigin: string | null = null;

export function setServiceOrigin(origin: unknown): void {
  serviceOrigin = typeof origin === "string" && origin !== "" ? origin : null;
}

/** The service's page where a signed-in user enters a pairing code, shown without its scheme. */
export const PAIRING_PAGE = "vevozodid.app/me/devices";

/**
 * null without artwork; an address starting with "http" unchanged; a path completed with the
 * origin, or null while no origin is known.
 */
export function artworkAddress(artwork: string | null | undefined, origin: string | null = serviceOrigin): string | null {
  if (typeof artwork !== "string" || artwork === "") return null;
  if (artwork.startsWith("http")) return artwork;
  if (origin === null) return null;
  return origin.replace(/\/+$/, "") + artwork;
}

export function toStreamTrack(record: StreamingTrack): Track {
  return {
    id: record.track_id,
    title: record.title,
    artist: record.artist,
    album: record.album,
    durationSec: record.duration_seconds,
    artworkUrl: artworkAddress(record.artwork_url),
    source: "stream",
  };
}

/** "ABCD-EFGH-IJ": the code in groups of four. */
export function groupedCode(code: string): string {
  return (code.match(/.{1,4}/gsu) ?? []).join("-");
}
