// Radio: a random catalogue selection, optionally one genre, played as the queue from the start
// button or from a row. Shuffle asks for a new selection of the same genre.
import { MusicNoteIcon, PlayIcon, ShuffleIcon } from "@phosphor-icons/react";
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "../i18n";
import { formatClock } from "../lib/format";
import { Artwork } from "../player/Artwork";
import { useAppStore } from "../store/appStore";
import { artworkAddress } from "../streaming/catalogue";
import { useCatalogue } from "../streaming/useCatalogue";
import "./radio.css";

export const GENRES = ["All", "Pop", "Hip-hop", "Rock", "Jazz", "Electronic", "Classical", "K-pop", "Indie"] as const;
export type Genre = (typeof GENRES)[number];

/** What "cmd_random_radio" is sent for a chip: nothing for "All", else the name in lower case. */
export function genresArgument(genre: Genre): string[] {
  return genre === "All" ? [] : [genre.toLowerCase()];
}

export function RadioView() {
  const { t } = useTranslation();
  const catalogue = useCatalogue();
  const [genre, setGenre] = useState<Genre>("All");
  // The genre of the rows on screen, none before a first answer: after a failed fetch the chip
  // goes back to it, so the selected chip always names the rows below it.
  const rowsGenre = useRef<Genre | null>(null);
  const currentId = useAppStore((s) => s.track?.id);
  const { fetch, tracks, loading } = catalogue;

  const load = useCallback(
    async (g: Genre) => {
      const shown = await fetch(genresArgument(g));
      if (shown) rowsGenre.current = g;
      else if (shown === false && rowsGenre.current !== null) setGenre(rowsGenre.current);
    },
    [fetch],
  );
  useEffect(() => void load("All"), [load]);

  const choose = (g: Genre) => {
    setGenre(g);
    void load(g);
  };

  let body;
  if (loading) body = <p className="list-hint radio__hint">{t("common.loading")}</p>;
  else if (tracks.length === 0) body = <p className="list-hint radio__hint">{t("radio.noTracks")}</p>;
  else
    body = (
      <div className="radio-list">
        {tracks.map((record, k) => (
          <button
            key={`${record.track_id}-${k}`}
            type="button"
            className={record.track_id === currentId ? "radio-row radio-row--current" : "radio-row"}
            onClick={() => void catalogue.play(tracks, k)}
          >
            <Artwork
              url={artworkAddress(record.artwork_url)}
              className="radio-row__cover"
              placeholder={<MusicNoteIcon size={16} weight="duotone" className="radio-row__note" />}
            />
            <span className="radio-row__text">
              <span className="radio-row__title">{record.title}</span>
              <span className="radio-row__meta">
                {record.artist} · {record.album}
              </span>
            </span>
            <span className="radio-row__duration">{formatClock(record.duration_seconds)}</span>
          </button>
        ))}
      </div>
    );

  return (
    <section className="view radio">
      <header className="radio__header">
        <div className="view__eyebrow view__eyebrow--bronze">VevoZodid Radio</div>
        <h1 className="radio__title">{t("radio.title")}</h1>
        <p className="radio__subtitle">{t("radio.subtitle")}</p>
      </header>
      <div className="radio__chips">
        {GENRES.map((g) => (
          <button
            key={g}
            type="button"
            className={g === genre ? "radio-chip radio-chip--selected" : "radio-chip"}
            aria-pressed={g === genre}
            onClick={() => choose(g)}
          >
            {g === "All" ? t("radio.all") : g}
          </button>
        ))}
      </div>
      <div className="radio__actions">
        <button
          type="button"
          className="radio-start"
          disabled={loading || tracks.length === 0}
          onClick={() => void catalogue.play(tracks, 0)}
        >
          <PlayIcon size={16} weight="fill" />
          {t("radio.start")}
        </button>
        <button type="button" className="radio-shuffle" disabled={loading} onClick={() => void load(genre)}>
          <ShuffleIcon size={16} weight="bold" />
          {t("radio.shuffle")}
        </button>
      </div>
      {catalogue.error !== null && <div className="error-box radio__error">{catalogue.error}</div>}
      {body}
    </section>
  );
}
