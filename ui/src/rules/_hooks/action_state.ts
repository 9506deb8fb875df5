// ui/src/rules/_hooks/action_state.ts - the state of one editor action at a time (save, reset,
// test event): running, its last refusal, and whether it went through.
import { createStore, type Store } from "../../shared/store";
import type { EditorError } from "./ipc";

export interface ActionState {
  busy: boolean;
  error: EditorError | null;
  done: boolean;
}

export interface ActionModel<A extends unknown[], R> {
  state: Store<ActionState>;
  // The answer, or null when it failed or another run was still going.
  run(...args: A): Promise<R | null>;
}

export function createAction<A extends unknown[], R>(work: (...args: A) => Promise<R>): ActionModel<A, R> {
  const state = createStore<ActionState>({ busy: false, error: null, done: false });
  return {
    state,
    async run(...args) {
      if (state.get().busy) return null;
      state.set({ busy: true, error: null, done: false });
      try {
        const answer = await work(...args);
        state.set({ busy: false, error: null, done: true });
        return answer;
      } catch (error) {
        state.set({ busy: false, error: error as EditorError, done: false });
        return null;
      }
    },
  };
}
