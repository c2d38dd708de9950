// The streaming catalogue as a grid of covers with a search; a card plays the shown cards as the
// queue from itself.
import { MusicNoteIcon } from "@phosphor-icons/react";
import { useEffect, useState } from "react";
import { useTranslation } from "../i18n";
import { FilterField } from "../lib/FilterField";
import { Artwork } from "../player/Artwork";
import { useAppStore } from "../store/appStore";
import { filterLibrary } from "../store/library";
import { artworkAddress } from "../streaming/catalogue";
import { useCatalogue } from "../streaming/useCatalogue";
import "./library.css";

export function LibraryView() {
  const { t } = useTranslation();
  const catalogue = useCatalogue();
  const [search, setSearch] = useState("");
  const currentId = useAppStore((s) => s.track?.id);
  const { fetch } = catalogue;
  useEffect(() => void fetch([]), [fetch]);
  const shown = filterLibrary(catalogue.tracks, search);

  let body;
  if (catalogue.loading) body = <p className="list-hint">{t("common.loading")}</p>;
  else if (shown.length === 0) body = <p className="list-hint">{t(search.trim() !== "" ? "lf.noMatches" : "lib.empty")}</p>;
  else
    body = (
      <div className="catalogue-grid">
        {shown.map((record, k) => (
          <button
            key={record.track_id}
            type="button"
            className={record.track_id === currentId ? "catalogue-card catalogue-card--current" : "catalogue-card"}
            onClick={() => void catalogue.play(shown, k)}
          >
            <Artwork
              url={artworkAddress(record.artwork_url)}
              className="catalogue-card__cover"
              placeholder={<MusicNoteIcon size={36} weight="fill" className="catalogue-card__note" />}
            />
            <span className="catalogue-card__title">{record.title}</span>
            <span className="catalogue-card__artist">{record.artist}</span>
          </button>
        ))}
      </div>
    );

  return (
    <section className="view catalogue">
      <header className="view__header">
        <div className="view__eyebrow view__eyebrow--bronze">VevoZodid Library</div>
        <h1 className="view__title">{t("lib.browse")}</h1>
      </header>
      <FilterField value={search} placeholder={t("lib.searchPh")} onChange={setSearch} />
      {catalogue.error !== null && <div className="error-box">{catalogue.error}</div>}
      {body}
    </section>
  );
}
