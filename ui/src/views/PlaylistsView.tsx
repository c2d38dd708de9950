// The playlists: a list page (open, delete) and a detail page for the open one (play, remove).
import { CaretLeftIcon, TrashIcon } from "@phosphor-icons/react";
import { useState } from "react";
import { useTranslation } from "../i18n";
import { appStore, useAppStore, type Playlist } from "../store/appStore";
import "./library.css";

function PlaylistDetail(props: { playlist: Playlist; onBack: () => void }) {
  const { t } = useTranslation();
  const currentId = useAppStore((s) => s.track?.id);
  const store = appStore.getState();
  const { playlist } = props;
  return (
    <section className="view saved-list">
      <button type="button" className="back-button" onClick={props.onBack}>
        <CaretLeftIcon size={14} weight="bold" />
        {t("sidebar.playlists")}
      </button>
      <header className="view__header playlist-detail__header">
        <h1 className="view__title playlist-detail__name">{playlist.name}</h1>
        <span className="playlist-detail__count">{t("lib.tracksN", { n: playlist.tracks.length })}</span>
      </header>
      {playlist.tracks.length === 0 ? (
        <p className="list-hint">{t("lib.playlistEmpty")}</p>
      ) : (
        <div className="saved-rows">
          {playlist.tracks.map((track, k) => (
            <div key={track.id} className={track.id === currentId ? "saved-row playlist-row saved-row--current" : "saved-row playlist-row"}>
              <button type="button" className="saved-row__title" onClick={() => void store.playFromList(track, playlist.tracks, k)}>
                {track.title}
              </button>
              <span className="saved-row__artist">{track.artist}</span>
              <button
                type="button"
                className="saved-row__remove"
                aria-label={t("lib.removeFromPlaylist")}
                title={t("lib.removeFromPlaylist")}
                onClick={() => store.removeFromPlaylist(playlist.id, track.id)}
              >
                ×
              </button>
            </div>
          ))}
        </div>
      )}
    </section>
  );
}

export function PlaylistsView() {
  const { t } = useTranslation();
  const playlists = useAppStore((s) => s.playlists);
  const [openId, setOpenId] = useState<string | null>(null);
  const open = playlists.find((p) => p.id === openId);
  if (open) return <PlaylistDetail playlist={open} onBack={() => setOpenId(null)} />;

  const store = appStore.getState();
  return (
    <section className="view saved-list">
      <header className="view__header">
        <div className="view__eyebrow view__eyebrow--bronze">{t("sidebar.playlists")}</div>
        <h1 className="view__title">
          {playlists.length > 0 ? t("lib.playlistsN", { n: playlists.length }) : t("sidebar.playlists")}
        </h1>
      </header>
      {playlists.length === 0 ? (
        <p className="list-hint">{t("lib.playlistsEmpty")}</p>
      ) : (
        <div className="saved-rows">
          {playlists.map((playlist) => (
            <div key={playlist.id} className="saved-row playlists-row">
              <button type="button" className="saved-row__title" onClick={() => setOpenId(playlist.id)}>
                {playlist.name}
              </button>
              <span className="saved-row__count">{t("lib.tracksN", { n: playlist.tracks.length })}</span>
              <button
                type="button"
                className="saved-row__remove"
                aria-label={t("lib.deletePlaylist")}
                title={t("lib.deletePlaylist")}
                onClick={() => store.deletePlaylist(playlist.id)}
              >
                <TrashIcon size={14} weight="duotone" />
              </button>
            </div>
          ))}
        </div>
      )}
    </section>
  );
}
