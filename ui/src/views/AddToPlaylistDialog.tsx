// Adds the pending track to a playlist, a new one or an existing one that does not hold it yet.
// Drawn in the shared modal layer, so it shows above the full-screen player too.
import { CheckIcon, ListPlusIcon, PlusIcon } from "@phosphor-icons/react";
import { useState } from "react";
import { useTranslation } from "../i18n";
import { ModalLayer } from "../lib/ModalLayer";
import { appStore, useAppStore, type Track } from "../store/appStore";
import "./playlist-dialog.css";

function DialogCard(props: { track: Track; onClose: () => void }) {
  const { t } = useTranslation();
  const playlists = useAppStore((s) => s.playlists);
  const [name, setName] = useState("");
  const [lastAdded, setLastAdded] = useState<string | null>(null);
  const store = appStore.getState();
  const { track } = props;

  const add = (id: string) => {
    store.addToPlaylist(id, track);
    setLastAdded(id);
  };
  const create = () => {
    if (name.trim() === "") return;
    add(store.createPlaylist(name));
    setName("");
  };

  return (
    <>
      <header className="pl-dialog__header">
        <ListPlusIcon size={20} weight="duotone" />
        <h2 className="pl-dialog__title">{t("pl.addToPlaylist")}</h2>
      </header>
      <p className="pl-dialog__track">
        {track.title} — {track.artist}
      </p>
      <div className="pl-dialog__create">
        <input
          className="pl-dialog__name"
          type="text"
          value={name}
          placeholder={t("pl.newNamePh")}
          spellCheck={false}
          onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") create();
          }}
        />
        <button type="button" className="pl-dialog__create-button" disabled={name.trim() === ""} onClick={create}>
          <PlusIcon size={14} weight="bold" />
          {t("pl.create")}
        </button>
      </div>
      {playlists.length > 0 && (
        <div className="pl-dialog__list">
          {playlists.map((p) => {
            const holds = p.tracks.some((x) => x.id === track.id);
            return (
              <button
                key={p.id}
                type="button"
                className={p.id === lastAdded ? "pl-dialog__item pl-dialog__item--last" : "pl-dialog__item"}
                disabled={holds}
                onClick={() => add(p.id)}
              >
                <span className="pl-dialog__item-name">{p.name}</span>
                <span className="pl-dialog__item-count">
                  {holds && <CheckIcon size={12} weight="bold" />}
                  {p.tracks.length}
                </span>
              </button>
            );
          })}
        </div>
      )}
      <div className="pl-dialog__footer">
        <button type="button" className="pl-dialog__done" onClick={props.onClose}>
          {t("common.done")}
        </button>
      </div>
    </>
  );
}

export function AddToPlaylistDialog() {
  const { t } = useTranslation();
  const track = useAppStore((s) => s.pendingPlaylistTrack);
  if (!track) return null;
  const close = () => appStore.getState().setPendingPlaylistTrack(null);
  return (
    <ModalLayer onClose={close} cardClassName="pl-dialog" label={t("pl.addToPlaylist")}>
      <DialogCard key={track.id} track={track} onClose={close} />
    </ModalLayer>
  );
}
