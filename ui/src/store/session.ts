// The streaming account and the encryption key: whether this installation must pair before it
// streams, the saved session token, signing out, and the public key derived from a signature.
import { invoke } from "../bridge";
import type { SignIn } from "../app/views";

export interface SessionSlice {
  sessionToken(): Promise<string | null>;
  /** Signed in when the back end needs no sign-in or holds a token; any failure asks to pair. */
  checkSignIn(): Promise<SignIn>;
  signOut(): Promise<void>;
  /** The message the user signs to derive the encryption key. */
  encryptionMessage(): Promise<string>;
  derivePubkey(signature: string): Promise<string>;
}

export function createSessionSlice(): SessionSlice {
  const sessionToken = () => invoke("cmd_current_jwt");
  return {
    sessionToken,

    async checkSignIn() {
      try {
        if (!(await invoke("cmd_auth_required"))) return "ok";
        return (await sessionToken()) ? "ok" : "needs-pair";
      } catch {
        return "needs-pair";
      }
    },

    signOut: async () => {
      await invoke("cmd_logout");
    },
    encryptionMessage: () => invoke("cmd_encryption_message"),
    derivePubkey: (signature) => invoke("cmd_derive_pubkey", { signature }),
  };
}
