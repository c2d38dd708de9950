// Marks an A–B section of the current track from the play position, loops it (the state poll
// seeks back from B to A) and exports it as a WAV file chosen in a save dialog. The points live in
// the page's store (appStore), so every track change clears them.
import { useState } from "react";
import { errorText, useTranslation, type Key, type Values } from "../i18n";
import { appStore, useAppStore } from "../store/appStore";
import { formatClipTime, isExportable, isValidSection } from "./clipText";
import "./clip.css";

interface Message {
  key: Key;
  values: Values;
}

export function ClipBar() {
  const { t } = useTranslation();
  const track = useAppStore((s) => s.track);
  const clipStart = useAppStore((s) => s.clipStart);
  const clipEnd = useAppStore((s) => s.clipEnd);
  const loopClip = useAppStore((s) => s.loopClip);
  const [message, setMessage] = useState<Message | null>(null);
  const [exporting, setExporting] = useState(false);

  if (!track) return null;
  const valid = isValidSection(clipStart, clipEnd);
  const exportable = isExportable(clipStart, clipEnd, track.source);
  const store = () => appStore.getState();

  const exportClip = async () => {
    if (clipStart === null || clipEnd === null) return;
    setExporting(true);
    setMessage(null);
    try {
      const output = await store().exportClip();
      if (output === null) return;
      setMessage({ key: "clip.saved", values: { out: output } });
    } catch (error) {
      setMessage({ key: "clip.exportFailed", values: { e: errorText(error) } });
    } finally {
      setExporting(false);
    }
  };

  return (
    <div className="clip-bar">
      <span className="clip-bar__label">{t("clip.clip")}</span>
      <button type="button" className="clip-btn" onClick={() => store().setClipStart(store().positionSec)}>
        {t("clip.setA")}
      </button>
      <span className="clip-bar__time" data-point="a">
        {formatClipTime(clipStart)}
      </span>
      <span className="clip-bar__arrow">→</span>
      <button type="button" className="clip-btn" onClick={() => store().setClipEnd(store().positionSec)}>
        {t("clip.setB")}
      </button>
      <span className="clip-bar__time" data-point="b">
        {formatClipTime(clipEnd)}
      </span>
      <button
        type="button"
        className={loopClip ? "clip-btn clip-btn--active" : "clip-btn"}
        aria-pressed={loopClip}
        disabled={!valid}
        onClick={() => store().setLoopClip(!store().loopClip)}
      >
        {t(loopClip ? "clip.looping" : "clip.loop")}
      </button>
      <button
        type="button"
        className="clip-btn clip-btn--primary"
        disabled={!exportable || exporting}
        onClick={() => void exportClip()}
      >
        {t(exporting ? "clip.exporting" : "clip.export")}
      </button>
      <button type="button" className="clip-btn" onClick={() => store().clearClip()}>
        {t("clip.clear")}
      </button>
      {message && <div className="clip-bar__message">{t(message.key, message.values)}</div>}
    </div>
  );
}
