// The streaming service's catalogue as the player sees it: where its artwork and pairing page live,
// and the mapping from a catalogue record to the player's `Track`.
import type { StreamingTrack } from "../bridge";
import type { Track } from "../store/track";

/** The service's page where a signed-in user enters a pairing code, shown without its scheme. */
export const PAIRING_PAGE = "vevozodid.app/me/devices";

/**
 * An absolute http or https address (any letter case in the scheme) as it is; null for anything
 * else. The back end answers a catalogue record's relative artwork reference resolved against the
 * service's address, so what is still relative here cannot be drawn and shows the placeholder.
 */
export function artworkAddress(artwork: string | null | undefined): string | null {
  if (typeof artwork !== "string") return null;
  let url: URL;
  try {
    url = new URL(artwork);
  } catch {
    return null;
  }
  return url.protocol === "http:" || url.protocol === "https:" ? artwork : null;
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
