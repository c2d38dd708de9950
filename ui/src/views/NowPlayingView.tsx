// Now Playing: the current track's title and artwork, its actions, the live spectrum with the A–B
// clip bar, and the tabs for details, lyrics and the queue.
import { ArrowsOutIcon, HeartIcon, MusicNoteIcon, PlusIcon } from "@phosphor-icons/react";
import { useEffect, useState, type ReactNode } from "react";
import type { WxkInfo } from "../bridge";
import { useTranslation } from "../i18n";
import { durationText } from "../lib/format";
import { useWhileShown } from "../lib/useWhileShown";
import { Artwork } from "../player/Artwork";
import { SpectrumDisplay } from "../player/SpectrumDisplay";
import { isCurrentLiked, appStore, useAppStore, type Track } from "../store/appStore";
import { isWxkPath } from "../app/drops";
import { ClipBar } from "../clip";
import { LyricsPanel } from "../lyrics";
import "./now-playing.css";

type Tab = "info" | "lyrics" | "queue";

export function NowPlayingView() {
  const { t } = useTranslation();
  const track = useAppStore((s) => s.track);
  const liked = useAppStore(isCurrentLiked);
  const [tab, setTab] = useState<Tab>("info");
  const store = appStore.getState();

  const tabs: [Tab, string][] = [
    ["info", t("np.tabInfo")],
    ["lyrics", t("sidebar.lyrics")],
    ["queue", t("np.tabQueue")],
  ];

  return (
    <section className="view now-playing">
      <header className="np__header">
        <div className="np__eyebrow">{t("sidebar.nowplaying")}</div>
        <h1 className="np__title">{track ? track.title : t("pb.chooseTrack")}</h1>
        {track ? (
          <div className="np__subtitle">{track.album ? `${track.artist} · ${track.album}` : track.artist}</div>
        ) : (
          <div className="np__subtitle np__subtitle--hint">{t("np.emptyHint")}</div>
        )}
      </header>

      <div className="np__grid">
        <button type="button" className="np__art" aria-label={t("kbd.fullscreen")} onClick={() => store.setFullScreen(true)}>
          <Artwork
            className="np__art-image"
            url={track?.artworkUrl ?? null}
            placeholder={<MusicNoteIcon size={64} weight="duotone" className="np__art-placeholder" />}
          />
          <span className="np__art-overlay">
            <span className="np__art-badge">
              <ArrowsOutIcon size={18} weight="bold" />
            </span>
          </span>
        </button>
        <div className="np__actions">
          <div className="np__buttons">
            <button type="button" className="np-button np-button--primary" disabled={!track} onClick={() => store.setFullScreen(true)}>
              {t("np.playFull")}
            </button>
            <button type="button" className="np-button" disabled={!track} onClick={() => track && store.toggleLike(track)}>
              <HeartIcon size={16} weight={liked ? "fill" : "duotone"} />
              {liked ? t("sidebar.liked") : t("np.like")}
            </button>
            <button type="button" className="np-button" disabled={!track} onClick={() => store.setPendingPlaylistTrack(track)}>
              <PlusIcon size={16} weight="bold" />
              {t("np.playlist")}
            </button>
          </div>
          {track && (
            <div className="np__figures">
              {(["np.plays", "np.likes", "np.comments"] as const).map((key) => (
                <div key={key}>
                  <div className="np__figure-label">{t(key)}</div>
                  <div className="np__figure-value">—</div>
                </div>
              ))}
            </div>
          )}
        </div>
      </div>

      {track && (
        <div className="np__card">
          <SpectrumDisplay height={160} />
          <ClipBar />
        </div>
      )}

      <div className="np__tabs" role="tablist">
        {tabs.map(([id, label]) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={tab === id}
            className={tab === id ? "np__tab np__tab--active" : "np__tab"}
            onClick={() => setTab(id)}
          >
            {label}
          </button>
        ))}
      </div>
      <div className="np__tab-content">
        {tab === "info" && <TrackDetails />}
        {tab === "lyrics" && <LyricsPanel scrollHeight="360px" />}
        {tab === "queue" && <UpNextList />}
      </div>
    </section>
  );
}

function DetailRow(props: { label: string; children: ReactNode }) {
  return (
    <div className="details__row">
      <span className="details__label">{props.label}</span>
      <span className="details__value">{props.children}</span>
    </div>
  );
}

function isContainer(track: Track | null): boolean {
  return track !== null && track.source === "local" && isWxkPath(track.id);
}

function TrackDetails() {
  const { t } = useTranslation();
  const track = useAppStore((s) => s.track);
  const container = isContainer(track);
  const id = track?.id;
  const [info, setInfo] = useState<WxkInfo | null>(null);

  useEffect(() => setInfo(null), [id, container]);
  const inspect = container && id !== undefined ? () => appStore.getState().inspectContainer(id) : null;
  useWhileShown(inspect, setInfo, { key: id });

  if (!track) return <p className="details__empty">{t("np.openForDetails")}</p>;
  const source = container ? "DuziVozid (.wxk)" : track.source === "stream" ? t("np.srcStream") : t("np.srcLocal");
  return (
    <div className="details">
      <DetailRow label={t("np.title")}>{track.title}</DetailRow>
      <DetailRow label={t("np.artist")}>{track.artist || "—"}</DetailRow>
      <DetailRow label={t("np.album")}>{track.album || "—"}</DetailRow>
      <DetailRow label={t("np.duration")}>{durationText(track.durationSec)}</DetailRow>
      <DetailRow label={t("np.source")}>{source}</DetailRow>
      {container && info && (
        <>
          <DetailRow label={t("np.codec")}>{info.codec || "—"}</DetailRow>
          <DetailRow label={t("np.access")}>
            {info.open ? t("np.accessOpen") : info.envelope ? t("np.accessGated") : info.access}
          </DetailRow>
          <DetailRow label={t("np.chunks")}>{String(info.chunk_count)}</DetailRow>
        </>
      )}
      {track.source === "local" && <DetailRow label={t("np.path")}>{track.id}</DetailRow>}
    </div>
  );
}

function UpNextList() {
  const { t } = useTranslation();
  const queue = useAppStore((s) => s.queue);
  const currentId = useAppStore((s) => s.track?.id);
  if (queue.length === 0) return <p className="details__empty">{t("np.queueEmpty")}</p>;
  return (
    <ol className="up-next">
      {queue.map((entry, i) => (
        <li key={`${i}:${entry.id}`} className={entry.id === currentId ? "up-next__row up-next__row--current" : "up-next__row"}>
          <span className="up-next__pos">{i + 1}</span>
          <span className="up-next__titles">
            <span className="up-next__title">{entry.title}</span>
            <span className="up-next__artist">{entry.artist}</span>
          </span>
          <span className="up-next__duration">{durationText(entry.durationSec)}</span>
        </li>
      ))}
    </ol>
  );
}
