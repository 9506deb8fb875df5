// ui/src/live_profiles/_hooks/editor_watch.ts - what the editor must know about the stored profile
// while it is open:
// - whether the draft holds changes not yet saved (the draft against the document last read or
//   saved, compared as JSON text); leaving with changes asks first;
// - whether the stored profile changed or went away meanwhile (the profile sync brought another
//   computer's version, or it was deleted there). After each "live_profiles://changed" about the
//   list the stored document is read again; a change of its content (its version number alone does
//   not count) is "changed", a missing profile "deleted". Nothing is read while a save of this
//   editor runs, since its own save changes the list too.
import { useEffect, useMemo } from "preact/hooks";
import type { Ipc } from "../../shared/ipc";
import { createStore, type Store, useStore } from "../../shared/store";
import type { ProfileDoc } from "../_components/wizard_state";
import { type EditorIpc } from "./ipc";
import { isChange } from "./lp_query";
import { kChangedEvent } from "./use_lp";

export const sameDoc = (a: ProfileDoc, b: ProfileDoc): boolean => JSON.stringify(a) === JSON.stringify(b);

const content = (doc: ProfileDoc) => JSON.stringify({ ...doc, profile_version: 0 });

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

export type StoredState = { kind: "same" } | { kind: "changed"; doc: ProfileDoc } | { kind: "deleted" };

export interface StoredWatch {
  state: Store<StoredState>;
  start(): Promise<void>;
  stop(): void;
  // The editor has seen the stored state (loaded it, or left it as it is).
  settle(): void;
}

export interface StoredWatchOptions {
  // The profile's id, "" while it was never saved; the document last read or saved; a save runs.
  profileId(): string;
  saved(): ProfileDoc | null;
  saving(): boolean;
  read(value: unknown): ProfileDoc;
}

export function createStoredWatch(ipc: Ipc, editor: EditorIpc, options: StoredWatchOptions): StoredWatch {
  const state = createStore<StoredState>({ kind: "same" });
  let unlisten: (() => void) | null = null;
  let stopped = false;
  const check = async () => {
    const id = options.profileId();
    if (id === "" || options.saving()) return;
    try {
      const stored = options.read((await editor.get(id)).profile);
      const saved = options.saved();
      if (options.saving() || options.profileId() !== id || saved === null) return;
      state.set(content(stored) === content(saved) ? { kind: "same" } : { kind: "changed", doc: stored });
    } catch (raw) {
      if ((raw as { code?: unknown } | null)?.code === "LIVE_PROFILE_NOT_FOUND") state.set({ kind: "deleted" });
    }
  };
  return {
    state,
    async start() {
      const stop = await ipc.listen(kChangedEvent, (payload) => {
        if (isChange("list")(payload)) void check();
      });
      if (stopped) stop();
      else unlisten = stop;
    },
    stop() {
      stopped = true;
      unlisten?.();
      unlisten = null;
    },
    settle: () => state.set({ kind: "same" }),
  };
}

export function useStoredWatch(ipc: Ipc, editor: EditorIpc, options: StoredWatchOptions) {
  const watch = useMemo(() => createStoredWatch(ipc, editor, options), [ipc, editor]);
  useEffect(() => {
    void watch.start();
    return () => watch.stop();
  }, [watch]);
  return { watch, stored: useStore(watch.state) };
}
