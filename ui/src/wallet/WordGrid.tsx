// The recovery-phrase grid: one cell per word with typing rules, phrase paste across cells and
// word-list suggestions; and the 12/24 toggle above it.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { useTranslation } from "../i18n";
import { appStore, useAppStore } from "../store/appStore";
import { pastedWords, suggestionsFor, typedWord } from "./words";

/** How long a left cell keeps its list, so that a press on a suggestion still lands. */
const CLOSE_AFTER_BLUR_MS = 120;

export function WordGrid(props: { words: string[]; onChange: (words: string[]) => void }) {
  const { words, onChange } = props;
  const { t } = useTranslation();
  const list = useAppStore((s) => s.wallet.wordList);
  const [open, setOpen] = useState<number | null>(null);
  const focused = useRef<number | null>(null);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => {
    void appStore.getState().loadWalletWordList();
  }, []);
  useEffect(() => () => clearTimeout(closeTimer.current), []);

  const setWord = (i: number, word: string) => onChange(words.map((w, j) => (j === i ? word : w)));

  const onKeyDown = (i: number, event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter" && event.key !== "Tab") return;
    const first = suggestionsFor(words[i]!, list?.words ?? [])[0];
    if (event.key === "Enter") event.preventDefault();
    if (first === undefined) return;
    setWord(i, first);
    setOpen(null);
  };

  return (
    <div className="wl-words">
      {words.map((word, i) => {
        const suggestions = open === i ? suggestionsFor(word, list?.words ?? []) : [];
        const unknown = word !== "" && !list?.set.has(word);
        return (
          <div key={i} className="wl-words__cell" data-unknown={unknown || undefined}>
            <span className="wl-words__number">{i + 1}.</span>
            <input
              className="wl-words__input"
              aria-label={t("a11y.wordN", { n: i + 1 })}
              value={word}
              autoComplete="off"
              spellCheck={false}
              autoCapitalize="off"
              autoCorrect="off"
              onChange={(e) => {
                setWord(i, typedWord(e.target.value));
                setOpen(i);
              }}
              onPaste={(e) => {
                const next = pastedWords(words, i, e.clipboardData.getData("text"));
                if (!next) return;
                e.preventDefault();
                onChange(next);
                setOpen(null);
              }}
              onFocus={() => {
                focused.current = i;
                setOpen(i);
              }}
              onBlur={() => {
                focused.current = null;
                clearTimeout(closeTimer.current);
                closeTimer.current = setTimeout(() => {
                  if (focused.current === null) setOpen((o) => (o === i ? null : o));
                }, CLOSE_AFTER_BLUR_MS);
              }}
              onKeyDown={(e) => onKeyDown(i, e)}
            />
            {suggestions.length > 0 && (
              <ul className="wl-words__suggestions" role="listbox">
                {suggestions.map((s) => (
                  <li key={s}>
                    <button
                      type="button"
                      // Keep the focus in the cell: the press takes the word without moving it.
                      onMouseDown={(e) => e.preventDefault()}
                      onClick={() => {
                        setWord(i, s);
                        setOpen(null);
                      }}
                    >
                      {s}
                    </button>
                  </li>
                ))}
              </ul>
            )}
          </div>
        );
      })}
    </div>
  );
}

export function WordCountToggle(props: { count: 12 | 24; onChange: (count: 12 | 24) => void }) {
  const { t } = useTranslation();
  return (
    <div className="wl-pills">
      {([12, 24] as const).map((n) => (
        <button
          key={n}
          type="button"
          className="wl-pill"
          aria-pressed={props.count === n}
          onClick={() => props.onChange(n)}
        >
          {t("w.words", { n })}
        </button>
      ))}
    </div>
  );
}
