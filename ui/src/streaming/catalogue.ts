// The streaming service's catalogue as the player sees it: where its artwork and pairing page live,
// and the mapping from a catalogue record to the player's `Track`.
import type { StreamingTrack } from "../bridge";
import type { Track } from "../store/track";

/** The service's page where a signed-in user enters a pairing code, shown without its scheme. */
export const PAIRING_PAGE = "vevozodid.app/me/devices";

/**
 * null without artwork; an address (starting with "http") as it is. The back end answers a
 * catalogue record's relative artwork path completed on the service's origin, so anything else
 * cannot be drawn and shows the placeholder.
 */
export function artworkAddress(artwork: string | null | undefined): string | null {
  return typeof artwork === "string" && artwork.startsWith("http") ? artwork : null;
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
