// ui/src/live_profiles/_hooks/editor_watch.ts - whether the editor holds changes not yet saved:
// the draft against the document last read or saved, compared as JSON text. Leaving the editor
// with changes asks first.
import { useMemo } from "preact/hooks";
import type { ProfileDoc } from "../_components/wizard_state";

export const sameDoc = (a: ProfileDoc, b: ProfileDoc): boolean => JSON.stringify(a) === JSON.stringify(b);

export interface EditorWatch {
  // The draft differs from the saved document; a new profile never saved always does.
  unsaved: boolean;
  // Without changes leaves at once; with changes asks first (`ask` shows the question).
  leave(ask: () => void, close: () => void): void;
}

export function editorWatch(draft: ProfileDoc, saved: ProfileDoc | null): EditorWatch {
  const unsaved = saved === null || !sameDoc(draft, saved);
  return {
    unsaved,
    leave(ask, close) {
      if (unsaved) ask();
      else close();
    },
  };
}

export const useEditorWatch = (draft: ProfileDoc, saved: ProfileDoc | null): EditorWatch =>
  useMemo(() => editorWatch(draft, saved), [draft, saved]);
