// Times untimed lyrics by tapping along: each tap (the button, or Enter outside a text field)
// stamps the next line with the play position. Saving writes the stamped lines as LRC next to the
// track and hands the text back to the panel, which shows it at once.
import { useEffect, useState } from "react";
import { useTranslation } from "../i18n";
import { appStore } from "../store/appStore";
import { formatLrcTime, lrcText, stampedCount, startTapping, tap, undoTap } from "./tapSync";

export function TapSyncEditor(props: { lines: string[]; trackId: string; onDone(lrc?: string): void }) {
  const { t } = useTranslation();
  const { lines, trackId, onDone } = props;
  const [state, setState] = useState(() => startTapping(lines.length));
  const [saving, setSaving] = useState(false);

  const tapNow = () => setState((s) => tap(s, appStore.getState().positionSec));

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Enter" || event.target instanceof HTMLInputElement) return;
      // Enter on the editor's other buttons (undo, save, cancel) is theirs: else the keyboard
      // could never reach them, as Space plays and pauses everywhere.
      if (event.target instanceof Element && event.target.closest(".tap-sync__btn")) return;
      event.preventDefault();
      setState((s) => tap(s, appStore.getState().positionSec));
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const save = async () => {
    const lrc = lrcText(lines, state.stamps);
    if (lrc === "") {
      onDone();
      return;
    }
    setSaving(true);
    // A failed write (a stream track has no path) still shows the timing until the track changes.
    await appStore.getState().saveLyrics(trackId, lrc).catch(() => {});
    setSaving(false);
    onDone(lrc);
  };

  const { cursor, stamps } = state;
  const done = stampedCount(state);
  const atEnd = cursor >= lines.length;
  const previous = cursor > 0 ? lines[cursor - 1] : undefined;
  const previousStamp = cursor > 0 ? stamps[cursor - 1] : null;
  const next = lines[cursor + 1];

  return (
    <div className="tap-sync">
      <div className="tap-sync__status">
        {t("tap.instruction")}
        {"  "}
        {t("tap.tapped", { done, total: lines.length })}
      </div>
      <div className="tap-sync__lines">
        {previous !== undefined && (
          <div className="tap-sync__line tap-sync__line--near">
            {previous === "" ? "♪" : previous}
            {previousStamp != null && <span className="tap-sync__stamp">{formatLrcTime(previousStamp)}</span>}
          </div>
        )}
        <div className="tap-sync__line tap-sync__line--current" aria-current="true">
          {atEnd ? t("tap.allTapped") : lines[cursor]}
        </div>
        {next !== undefined && <div className="tap-sync__line tap-sync__line--near">{next}</div>}
      </div>
      <div className="tap-sync__buttons">
        <button type="button" className="tap-sync__tap" disabled={atEnd} onClick={tapNow}>
          {t("tap.tapBtn")}
        </button>
        <button
          type="button"
          className="tap-sync__btn"
          disabled={cursor === 0}
          onClick={() => setState((s) => undoTap(s))}
        >
          {t("tap.undo")}
        </button>
        <button type="button" className="tap-sync__btn" disabled={saving || done === 0} onClick={() => void save()}>
          {t(saving ? "tap.saving" : "tap.save")}
        </button>
        <button type="button" className="tap-sync__btn" onClick={() => onDone()}>
          {t("common.cancel")}
        </button>
      </div>
      <div className="tap-sync__note">{t("tap.savedNote")}</div>
    </div>
  );
}
