// ui/src/live_profiles/_hooks/use_save.ts - saving the editor's draft: one save at a time; the
// stored document (with the id the agent gave a new profile) becomes the draft and the saved
// state; a refusal keeps the draft and answers its issues, placed in the editor.
import { type CommandError, toCommandError } from "../../shared/ipc";
import { createStore, type Store } from "../../shared/store";
import type { EditorIpc } from "./ipc";
import { type Issue, issuesOf } from "../issues";
import { type ProfileDoc, readDoc } from "../_components/wizard_state";

export interface SaveState {
  busy: boolean;
  error: CommandError | null;
  issues: Issue[];
}

export interface Save {
  state: Store<SaveState>;
  // The stored document, or null when the save failed or another one was running.
  save(doc: ProfileDoc): Promise<ProfileDoc | null>;
}

export function createSave(ipc: EditorIpc): Save {
  const state = createStore<SaveState>({ busy: false, error: null, issues: [] });
  return {
    state,
    async save(doc) {
      if (state.get().busy) return null;
      state.set({ busy: true, error: null, issues: [] });
      try {
        const detail = await ipc.save(doc, doc.profile_id === "" ? null : doc.profile_id);
        state.set({ busy: false, error: null, issues: [] });
        return readDoc(detail.profile);
      } catch (raw) {
        const error = toCommandError(raw);
        state.set({ busy: false, error, issues: issuesOf(error) });
        return null;
      }
    },
  };
}
