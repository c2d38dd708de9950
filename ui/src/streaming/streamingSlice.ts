// The streaming service: whether this installation must pair before it streams, the saved session
// token, signing out, and playing a catalogue track.
import { invoke } from "../bridge";
import type { SignIn } from "../app/views";

export interface StreamingSlice {
  /** Signed in when the back end needs no sign-in or holds a token; any failure asks to pair. */
  checkSignIn(): Promise<SignIn>;
  signOut(): Promise<void>;
  /** Plays a catalogue track from a fresh address, with the session token when there is one. */
  playStream(trackId: string): Promise<void>;
}

export function createStreamingSlice(): StreamingSlice {
  const sessionToken = () => invoke("cmd_current_jwt");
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
    },

    async playStream(trackId) {
      const url = await invoke("cmd_track_stream_url", { trackId });
      const jwt = await sessionToken();
      await invoke("cmd_play_stream", { url, trackId, authBearer: jwt || null });
    },
  };
}
