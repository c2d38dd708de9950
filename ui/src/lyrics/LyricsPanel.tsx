// The current track's lyrics in time with playback: a reading view that keeps the current line
// centred, a karaoke view with a sweeping highlight, hiding, a timing offset in 500 ms steps, the
// lyrics search, the tap-sync editor and the karaoke vocal-removal switch.
import {
  EyeIcon,
  EyeSlashIcon,
  MagnifyingGlassIcon,
  MetronomeIcon,
  MicrophoneSlashIcon,
  MicrophoneStageIcon,
  TextAlignLeftIcon,
  type Icon,
} from "@phosphor-icons/react";
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type RefObject } from "react";
import { useTranslation } from "../i18n";
import { appStore, useAppStore } from "../store/appStore";
import { currentLineIndex, isBlank, isSectionLine, karaokeFraction, lineStarts, seekTarget } from "./lyricsText";
import type { LyricsLine } from "./lyricsText";
import {
  HIDDEN_KEY,
  KARAOKE_KEY,
  VOCAL_REMOVAL_KEY,
  offsetLabel,
  readLyricsSettings,
  writeFlag,
  writeOffset,
} from "./settings";
import { TapSyncEditor } from "./TapSyncEditor";
import { useLyricsDoc } from "./useLyricsDoc";
import "./lyrics.css";

const OFFSET_STEP_MS = 500;
const JUMP_TITLE = "Jump here";

/** Writes a CSS custom property through the element's style object (the page policy forbids style markup). */
export function useStyleVar(ref: RefObject<HTMLElement | null>, name: string, value: string): void {
  // After every render: the element behind the ref may have been replaced.
  useLayoutEffect(() => {
    ref.current?.style.setProperty(name, value);
  });
}

const setVocalRemoval = (enabled: boolean) => appStore.getState().setVocalRemoval(enabled);

function lineText(line: LyricsLine): string {
  return line.text === "" ? "♪" : line.text;
}

export function LyricsPanel(props: { scrollHeight?: string }) {
  const { t } = useTranslation();
  const track = useAppStore((s) => s.track);
  const positionSec = useAppStore((s) => s.positionSec);
  const [initial] = useState(readLyricsSettings);
  const [hidden, setHidden] = useState(initial.hidden);
  const [karaoke, setKaraoke] = useState(initial.karaoke);
  const [vocalRemoval, setVocalRemovalFlag] = useState(initial.vocalRemoval);
  const [offsetMs, setOffsetMs] = useState(initial.offsetMs);
  const [tapSync, setTapSync] = useState(false);
  const { doc, fetching, search, reloadSidecar } = useLyricsDoc();

  const panelRef = useRef<HTMLDivElement>(null);
  useStyleVar(panelRef, "--lyrics-scroll-height", props.scrollHeight ?? "calc(100vh - 240px)");

  // The back end starts without vocal removal; the stored choice takes effect once a panel shows.
  useEffect(() => {
    if (initial.vocalRemoval) setVocalRemoval(true);
  }, [initial]);

  const starts = useMemo(
    () => lineStarts(doc.lines, doc.synced, track?.durationSec ?? 0),
    [doc, track?.durationSec],
  );
  const current = currentLineIndex(starts, positionSec, offsetMs);

  const changeOffset = (next: number) => {
    setOffsetMs(next);
    writeOffset(next);
  };
  const changeHidden = (on: boolean) => {
    setHidden(on);
    writeFlag(HIDDEN_KEY, on);
  };
  const toggleKaraoke = () => {
    setKaraoke(!karaoke);
    writeFlag(KARAOKE_KEY, !karaoke);
  };
  const toggleVocalRemoval = () => {
    setVocalRemovalFlag(!vocalRemoval);
    writeFlag(VOCAL_REMOVAL_KEY, !vocalRemoval);
    setVocalRemoval(!vocalRemoval);
  };
  const seek = (i: number) => appStore.getState().seekTo(seekTarget(starts[i] ?? 0, offsetMs));

  let body;
  if (!track || doc.lines.length === 0) {
    body = (
      <div className="lyrics-empty">
        <div className="lyrics-empty__title">{t(track ? "lyr.none" : "lyr.openToRead")}</div>
        <div className="lyrics-empty__hint">{t("lyr.source")}</div>
      </div>
    );
  } else if (hidden) {
    body = (
      <div className="lyrics-hidden">
        <div className="lyrics-hidden__text">{t("lyr.hidden")}</div>
        <ToolbarButton icon={EyeIcon} label={t("lyr.show")} onClick={() => changeHidden(false)} />
      </div>
    );
  } else if (tapSync) {
    const lines = doc.lines.map((l) => l.text).filter((text) => !isBlank(text) && !isSectionLine(text));
    body = (
      <TapSyncEditor
        lines={lines}
        trackId={track.id}
        onDone={(lrc) => {
          setTapSync(false);
          if (lrc === undefined) return;
          appStore.getState().setTrackLyrics(lrc);
          reloadSidecar();
        }}
      />
    );
  } else {
    body = (
      <>
        <div className="lyrics-toolbar">
          <div className="lyrics-offset">
            <button
              type="button"
              className="lyrics-offset__btn"
              title={t("lyr.syncEarlier")}
              aria-label={t("lyr.syncEarlier")}
              onClick={() => changeOffset(offsetMs - OFFSET_STEP_MS)}
            >
              −
            </button>
            <button
              type="button"
              className={offsetMs !== 0 ? "lyrics-offset__value lyrics-offset__value--set" : "lyrics-offset__value"}
              title={t("lyr.syncReset")}
              onClick={() => changeOffset(0)}
            >
              {offsetLabel(offsetMs) ?? t("lyr.sync")}
            </button>
            <button
              type="button"
              className="lyrics-offset__btn"
              title={t("lyr.syncLater")}
              aria-label={t("lyr.syncLater")}
              onClick={() => changeOffset(offsetMs + OFFSET_STEP_MS)}
            >
              +
            </button>
          </div>
          {!doc.synced && (
            <ToolbarButton
              icon={MagnifyingGlassIcon}
              label={t(fetching ? "lyr.searching" : "lyr.syncLyrics")}
              title={t("lyr.findSynced")}
              disabled={fetching}
              onClick={search}
            />
          )}
          <ToolbarButton
            icon={MetronomeIcon}
            label={t("lyr.tapSync")}
            title={t("lyr.tapSyncTitle")}
            onClick={() => setTapSync(true)}
          />
          <ToolbarButton
            icon={vocalRemoval ? MicrophoneSlashIcon : MicrophoneStageIcon}
            label={t(vocalRemoval ? "lyr.vocalsOff" : "lyr.vocalRemoval")}
            title={t("lyr.vocalTitle")}
            active={vocalRemoval}
            pressed={vocalRemoval}
            onClick={toggleVocalRemoval}
          />
          <ToolbarButton
            icon={karaoke ? TextAlignLeftIcon : MicrophoneStageIcon}
            label={t(karaoke ? "lyr.reading" : "lyr.karaoke")}
            title={t(karaoke ? "lyr.readingView" : "lyr.karaokeView")}
            pressed={karaoke}
            onClick={toggleKaraoke}
          />
          <ToolbarButton
            icon={EyeSlashIcon}
            label={t("lyr.hide")}
            title={t("lyr.hideTitle")}
            onClick={() => changeHidden(true)}
          />
        </div>
        {karaoke ? (
          <KaraokeView
            lines={doc.lines}
            current={current}
            fraction={karaokeFraction(starts, current, positionSec, offsetMs)}
            onSeek={seek}
          />
        ) : (
          <ReadingView lines={doc.lines} current={current} onSeek={seek} />
        )}
      </>
    );
  }

  return (
    <div className="lyrics-panel" ref={panelRef}>
      {body}
    </div>
  );
}

function ToolbarButton(props: {
  icon: Icon;
  label: string;
  title?: string;
  active?: boolean;
  /** For a switch: whether it is on. */
  pressed?: boolean;
  disabled?: boolean;
  onClick(): void;
}) {
  const { icon: IconComponent } = props;
  return (
    <button
      type="button"
      className={props.active ? "lyrics-pill lyrics-pill--active" : "lyrics-pill"}
      title={props.title}
      aria-pressed={props.pressed}
      disabled={props.disabled}
      onClick={props.onClick}
    >
      <IconComponent size={14} weight="duotone" />
      <span>{props.label}</span>
    </button>
  );
}

function distanceClass(d: number): string {
  return d <= 4 ? `lyrics-line--d${d}` : "lyrics-line--far";
}

function ReadingView(props: { lines: LyricsLine[]; current: number; onSeek(i: number): void }) {
  const jumpHere = useTranslation().t("a11y.jumpHere");
  const { lines, current } = props;
  const areaRef = useRef<HTMLDivElement>(null);
  const lineRefs = useRef<(HTMLButtonElement | null)[]>([]);

  // Keeps the current line in the middle of the scroll area (and only there: the page stays put).
  useEffect(() => {
    const area = areaRef.current;
    const line = lineRefs.current[current];
    if (!area || !line) return;
    const top = line.offsetTop - area.clientHeight / 2 + line.offsetHeight / 2;
    area.scrollTo({ top: Math.max(0, top), behavior: "smooth" });
  }, [current, lines.length]);

  return (
    <div className="lyrics-reading" ref={areaRef}>
      {lines.map((line, i) => {
        const section = isSectionLine(line.text);
        const kind = section ? "lyrics-line--section" : i === current ? "lyrics-line--current" : "";
        return (
          <button
            key={i}
            type="button"
            ref={(el) => {
              lineRefs.current[i] = el;
            }}
            className={`lyrics-line ${kind} ${distanceClass(Math.abs(i - current))}`}
            aria-current={i === current ? "true" : undefined}
            title={JUMP_TITLE}
            aria-description={jumpHere}
            onClick={() => props.onSeek(i)}
          >
            {lineText(line)}
          </button>
        );
      })}
    </div>
  );
}

function KaraokeView(props: { lines: LyricsLine[]; current: number; fraction: number; onSeek(i: number): void }) {
  const jumpHere = useTranslation().t("a11y.jumpHere");
  const { lines, current } = props;
  const sweepRef = useRef<HTMLSpanElement>(null);
  useStyleVar(sweepRef, "--sweep", `${props.fraction * 100}%`);
  const shown = [current - 1, current, current + 1, current + 2].filter((i) => i >= 0 && i < lines.length);
  return (
    <div className="lyrics-karaoke">
      {shown.map((i) =>
        i === current ? (
          <button
            key={i}
            type="button"
            className="karaoke-line karaoke-line--current"
            aria-current="true"
            title={JUMP_TITLE}
            aria-description={jumpHere}
            onClick={() => props.onSeek(i)}
          >
            <span className="karaoke-line__base">{lineText(lines[i]!)}</span>
            <span className="karaoke-line__sweep" ref={sweepRef} aria-hidden="true">
              {lineText(lines[i]!)}
            </span>
          </button>
        ) : (
          <button
            key={i}
            type="button"
            className="karaoke-line"
            title={JUMP_TITLE}
            aria-description={jumpHere}
            onClick={() => props.onSeek(i)}
          >
            {lineText(lines[i]!)}
          </button>
        ),
      )}
    </div>
  );
}
