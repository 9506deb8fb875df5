// ui/src/controls/_hooks/use_controls.ts - a game's controls as the cloud has them now
// (`controls_open`), the streamer's edits, and saving them (`controls_save`), whose answer is the
// new document.
import { useEffect, useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { type ControlsDocument, readControlsDocument, type Slot, controlSlots, valuesOf } from "../../controls-core";
import type { CommandError } from "../../shared/ipc";
import { createStore, type Store, useStore } from "../../shared/store";
import { type ControlsIpc, controlsIpc } from "./ipc";

export interface ControlsState {
  document: ControlsDocument | null;
  edits: Record<string, unknown>;
  loading: boolean;
  saving: boolean;
  saved: boolean;
  error: CommandError | null;
}

export interface ControlsModel {
  state: Store<ControlsState>;
  load(): Promise<void>;
  edit(key: string, value: unknown): void;
  // Sends every slot's value; true when the cloud took them.
  save(slots: readonly Slot[]): Promise<boolean>;
}

export function createControls(controls: ControlsIpc, gameId: string): ControlsModel {
  const state = createStore<ControlsState>({ document: null, edits: {}, loading: false, saving: false, saved: false, error: null });
  return {
    state,
    async load() {
      state.update((s) => ({ ...s, loading: true, error: null }));
      try {
        const document = readControlsDocument(await controls.open(gameId));
        state.set({ document, edits: {}, loading: false, saving: false, saved: false, error: null });
      } catch (error) {
        state.update((s) => ({ ...s, loading: false, error: error as CommandError }));
      }
    },
    edit(key, value) {
      state.update((s) => ({ ...s, edits: { ...s.edits, [key]: value }, saved: false }));
    },
    async save(slots) {
      const current = state.get();
      if (current.saving) return false;
      state.set({ ...current, saving: true, error: null, saved: false });
      try {
        const document = readControlsDocument(await controls.save(gameId, valuesOf(slots, current.edits)));
        state.set({ document, edits: {}, loading: false, saving: false, saved: true, error: null });
        return true;
      } catch (error) {
        state.update((s) => ({ ...s, saving: false, error: error as CommandError }));
        return false;
      }
    },
  };
}

export function useControls(gameId: string, lang: string): [ControlsState, Slot[], ControlsModel] {
  const { ipc } = useServices();
  const model = useMemo(() => createControls(controlsIpc(ipc), gameId), [ipc, gameId]);
  useEffect(() => {
    void model.load();
  }, [model]);
  const state = useStore(model.state);
  const slots = useMemo(() => (state.document === null ? [] : controlSlots(state.document, lang)), [state.document, lang]);
  return [state, slots, model];
}
