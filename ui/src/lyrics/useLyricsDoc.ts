// Where the panel's lyrics come from: the sidecar file next to the track first, else the lyrics
// text in the store (tags, the lyrics service, tap-sync). Each mounted panel searches the lyrics
// service once per track while it has nothing synced. Answers that arrive after the track changed
// are dropped.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { nonEmptyText } from "../lib/format";
import { appStore, useAppStore } from "../store/appStore";
import { parseLyricsText, type LyricsDocView, type LyricsLine } from "./lyricsText";

const NO_LINES: LyricsDocView = { lines: [], synced: false };

function currentTrackId(): string | null {
  return appStore.getState().track?.id ?? null;
}

export interface LyricsSource {
  doc: LyricsDocView;
  fetching: boolean;
  search(): void;
  reloadSidecar(): void;
}

export function useLyricsDoc(): LyricsSource {
  const trackId = useAppStore((s) => s.track?.id ?? null);
  const trackLyrics = useAppStore((s) => s.trackLyrics);
  const [sidecar, setSidecar] = useState<LyricsLine[]>([]);
  const [fetching, setFetching] = useState(false);
  const lastAutoFetched = useRef<string | null>(null);

  const loadSidecar = useCallback((id: string | null) => {
    if (id === null) {
      setSidecar([]);
      return;
    }
    appStore.getState().loadSidecarLyrics(id).then(
      (answer) => {
        if (currentTrackId() !== id) return;
        setSidecar((answer?.lines ?? []).map((l) => ({ startMs: l.timestamp_ms, text: l.text })));
      },
      () => {
        if (currentTrackId() === id) setSidecar([]);
      },
    );
  }, []);

  useEffect(() => loadSidecar(trackId), [trackId, loadSidecar]);

  const doc = useMemo<LyricsDocView>(() => {
    if (sidecar.length > 0) return { lines: sidecar, synced: true };
    if (nonEmptyText(trackLyrics)) return parseLyricsText(trackLyrics);
    return NO_LINES;
  }, [sidecar, trackLyrics]);

  const search = useCallback(() => {
    if (!appStore.getState().track) return;
    setFetching(true);
    appStore
      .getState()
      .searchLyrics()
      .catch(() => {})
      .finally(() => setFetching(false));
  }, []);

  useEffect(() => {
    if (trackId === null || doc.synced || lastAutoFetched.current === trackId) return;
    lastAutoFetched.current = trackId;
    search();
  }, [trackId, doc.synced, search]);

  const reloadSidecar = useCallback(() => loadSidecar(currentTrackId()), [loadSidecar]);

  return { doc, fetching, search, reloadSidecar };
}
