// A view's catalogue selection: fetching it, its loading and error state, and playing from it.
// Answers that arrive after the view has gone, or after a newer fetch began, are dropped.
import { useCallback, useState } from "react";
import type { StreamingTrack } from "../bridge";
import { errorText, translate } from "../i18n";
import { useAsks } from "../lib/asks";
import { appStore } from "../store/appStore";

export interface Catalogue {
  tracks: StreamingTrack[];
  loading: boolean;
  error: string | null;
  /**
   * A new random selection; a failure keeps the tracks already shown. Answers true when its
   * selection is now shown, false when it failed, and null when a newer fetch took its place.
   */
  fetch(genres: string[]): Promise<boolean | null>;
  /** Plays `list` from `index` as the queue; a failure shows inside "radio.playbackFailed". */
  play(list: readonly StreamingTrack[], index: number): Promise<void>;
}

export function useCatalogue(): Catalogue {
  const [tracks, setTracks] = useState<StreamingTrack[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const fetches = useAsks();
  const plays = useAsks();

  const fetch = useCallback(async (genres: string[]) => {
    const current = fetches.next();
    setLoading(true);
    setError(null);
    try {
      const answer = await appStore.getState().randomCatalogue(genres);
      if (!current()) return null;
      setTracks(answer);
      return true;
    } catch (failure) {
      if (!current()) return null;
      setError(errorText(failure));
      return false;
    } finally {
      if (current()) setLoading(false);
    }
  }, []);

  const play = useCallback(async (list: readonly StreamingTrack[], index: number) => {
    const current = plays.next();
    try {
      await appStore.getState().playCatalogue(list, index);
    } catch (failure) {
      if (current()) setError(translate("radio.playbackFailed", { e: errorText(failure) }));
    }
  }, []);

  return { tracks, loading, error, fetch, play };
}
