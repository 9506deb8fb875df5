// ui/src/metrics/_hooks/load_task.ts - one read of the back end whose newest answer wins.
//
// `run(read)` starts a read; an answer that a newer `run` overtook is dropped. A failed read keeps
// the value shown and records the error.
import { type CommandError, toCommandError } from "../../shared/ipc";
import { createStore, type Store } from "../../shared/store";

export interface LoadState<T> {
  value: T | null;
  loading: boolean;
  error: CommandError | null;
}

export interface LoadTask<T> {
  state: Store<LoadState<T>>;
  run(read: () => Promise<T>): Promise<void>;
  clear(): void;
}

export function createLoadTask<T>(): LoadTask<T> {
  const state = createStore<LoadState<T>>({ value: null, loading: false, error: null });
  let generation = 0;
  return {
    state,
    async run(read) {
      const mine = ++generation;
      state.update((s) => ({ ...s, loading: true }));
      try {
        const value = await read();
        if (mine === generation) state.set({ value, loading: false, error: null });
      } catch (raw) {
        if (mine === generation) state.update((s) => ({ ...s, loading: false, error: toCommandError(raw) }));
      }
    },
    clear() {
      ++generation;
      state.set({ value: null, loading: false, error: null });
    },
  };
}
