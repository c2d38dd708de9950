// The streaming service: whether this installation must pair before it streams, pairing, the saved
// session token, signing out, the catalogue, and playing catalogue tracks and saved lists.
import { invoke, type AuthStatus, type StreamingTrack } from "../bridge";
import type { SignIn } from "../app/views";
import { errorText } from "../i18n";
import { forgetSession } from "../store/session";
import type { SliceContext } from "../store/slice";
import { isWxkPath } from "../app/drops";
import type { Track } from "../store/track";
import { toStreamTrack } from "./catalogue";

export interface StreamingSlice {
  /** Signed in when the back end needs no sign-in or holds a token; any failure asks to pair. */
  checkSignIn(): Promise<SignIn>;
  signOut(): Promise<void>;
  /** Plays a catalogue track from a fresh address, with the session token when there is one. */
  playStream(trackId: string): Promise<void>;
  /** A new device-pairing code. */
  startPair(): Promise<string>;
  pairStatus(code: string): Promise<AuthStatus>;
  /** A random catalogue selection; an empty genre list means every genre. */
  randomCatalogue(genres: string[]): Promise<StreamingTrack[]>;
  /**
   * Makes the listed catalogue records the queue and plays entry `index` from the address the
   * listing gave; later entries ask for a fresh one. Failures reach the caller.
   */
  playCatalogue(records: readonly StreamingTrack[], index: number): Promise<void>;
  /** Plays a saved list (liked, a playlist) from `index`; failures only reach the console. */
  playFromList(track: Track, list: Track[], index: number): Promise<void>;
}

export function createStreamingSlice({ set, get }: SliceContext): StreamingSlice {
  const sessionToken = () => invoke("cmd_current_jwt");
  const playAddress = async (url: string, trackId: string) => {
    const jwt = await sessionToken();
    await invoke("cmd_play_stream", { url, trackId, authBearer: jwt || null });
  };
  return {
    async checkSignIn() {
      try {
        if (!(await invoke("cmd_auth_required"))) return "ok";
        return (await sessionToken()) ? "ok" : "needs-pair";
      } catch {
        return "needs-pair";
      }
    },

    async signOut() {
      await invoke("cmd_logout");
      // The page loads anew after a sign-out without the session before it.
      forgetSession();
    },

    async playStream(trackId) {
      await playAddress(await invoke("cmd_track_stream_url", { trackId }), trackId);
    },

    startPair: async () => (await invoke("cmd_start_pair")).code,
    pairStatus: (pairingCode) => invoke("cmd_authenticate", { pairingCode }),
    randomCatalogue: (genres) => invoke("cmd_random_radio", { genres, excludeExplicit: false }),

    async playCatalogue(records, index) {
      const record = records[index];
      if (!record) return;
      await get().setQueue(records.map(toStreamTrack), index);
      await playAddress(record.stream_url, record.track_id);
      set({ isPlaying: true });
    },

    async playFromList(track, list, index) {
      try {
        await get().setQueue(list, index);
        if (track.source === "local" && isWxkPath(track.id)) {
          await get().openWxkFile(track.id);
          return;
        }
        if (track.source === "local") await invoke("cmd_play_file", { path: track.id });
        else await get().playStream(track.id);
        set({ isPlaying: true });
      } catch (error) {
        console.error("liked playback failed", errorText(error));
      }
    },
  };
}
