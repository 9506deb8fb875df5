// ui/src/rules/_hooks/latest.ts - keeps only the answer of the newest request of one kind.
//
// Each request gets the next `seq`; an answer (or a failure) of an older request is dropped, and
// so is a "SUPERSEDED" refusal, which only says that a newer request took over.
import { createStore, type Store } from "../../shared/store";
import { type EditorError, kSuperseded } from "./ipc";

export interface LatestState<V> {
  value: V | null;
  error: EditorError | null;
  pending: boolean;
}

export interface Latest<V> {
  state: Store<LatestState<V>>;
  run(request: (seq: number) => Promise<V>): Promise<void>;
  clear(): void;
}

export function createLatest<V>(): Latest<V> {
  const state = createStore<LatestState<V>>({ value: null, error: null, pending: false });
  let seq = 0;
  return {
    state,
    async run(request) {
      const mine = ++seq;
      state.update((s) => ({ ...s, pending: true }));
      try {
        const value = await request(mine);
        if (mine === seq) state.set({ value, error: null, pending: false });
      } catch (raw) {
        const error = raw as EditorError;
        if (mine !== seq || error.code === kSuperseded) return;
        state.set({ value: null, error, pending: false });
      }
    },
    clear() {
      seq += 1;
      state.set({ value: null, error: null, pending: false });
    },
  };
}
