// The recovery-phrase word grid's rules: what a cell keeps of typed text, how a pasted phrase
// spreads over the cells and the suggestions. The word list itself is the wallet slice's.

const MAX_SUGGESTIONS = 8;

/** What a cell stores of typed text: lower case, letters a to z only. */
export function typedWord(text: string): string {
  return text.toLowerCase().replace(/[^a-z]/g, "");
}

/**
 * The words after pasting `text` into cell `at`, or null when the paste holds fewer than two
 * pieces and so counts as typing. Pieces beyond the last cell are dropped.
 */
export function pastedWords(words: readonly string[], at: number, text: string): string[] | null {
  const pieces = text.trim().toLowerCase().split(/\s+/).filter((p) => p !== "");
  if (pieces.length < 2) return null;
  const next = [...words];
  for (let i = 0; i < pieces.length && at + i < next.length; i++) next[at + i] = typedWord(pieces[i]!);
  return next;
}

/** Up to 8 words of the list that start with `prefix`, in list order; none for an empty prefix. */
export function suggestionsFor(prefix: string, list: readonly string[]): string[] {
  if (!prefix) return [];
  const out: string[] = [];
  for (const word of list) {
    if (word.startsWith(prefix)) {
      out.push(word);
      if (out.length === MAX_SUGGESTIONS) break;
    }
  }
  return out;
}

/** Whether every word is non-blank: what the import forms require (the list is not consulted). */
export function allWordsFilled(words: readonly string[]): boolean {
  return words.every((w) => w.trim() !== "");
}

export const emptyWords = (count: number): string[] => Array.from({ length: count }, () => "");
