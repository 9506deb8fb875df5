// ui/src/shared/form/ctx.ts - the state of one form: its values, whether it is being sent, and
// the `CommandError` of the last attempt with its per-field details.
//
// A submit while one is running is ignored. Field details are shown with the catalogue's texts
// "common:validation.<rule>", their parameter filling "{{param}}".
import { useMemo } from "preact/hooks";
import { type CommandError, type FieldError, toCommandError } from "../ipc";
import type { T } from "../i18n_context";
import { createStore, type Store, useStore } from "../store";

export interface FormState<V> {
  values: V;
  busy: boolean;
  error: CommandError | null;
  done: boolean;
}

export interface FormModel<V, R> {
  state: Store<FormState<V>>;
  set<K extends keyof V>(key: K, value: V[K]): void;
  // The answer of the run, or null when it failed or another submit was running.
  submit(): Promise<R | null>;
}

export function createForm<V, R>(initial: V, run: (values: V) => Promise<R>): FormModel<V, R> {
  const state = createStore<FormState<V>>({ values: initial, busy: false, error: null, done: false });
  return {
    state,
    set(key, value) {
      state.update((s) => ({ ...s, values: { ...s.values, [key]: value } }));
    },
    async submit() {
      const current = state.get();
      if (current.busy) {
        return null;
      }
      state.set({ ...current, busy: true, error: null, done: false });
      try {
        const answer = await run(current.values);
        state.update((s) => ({ ...s, busy: false, done: true }));
        return answer;
      } catch (raw) {
        state.update((s) => ({ ...s, busy: false, error: toCommandError(raw) }));
        return null;
      }
    },
  };
}

export function useForm<V, R>(make: () => FormModel<V, R>): [FormState<V>, FormModel<V, R>] {
  const model = useMemo(make, []);
  return [useStore(model.state), model];
}

export function fieldError(error: CommandError | null, field: string): FieldError | undefined {
  return error?.fields?.find((item) => item.field === field);
}

export function fieldErrorText(t: T, error: FieldError): string {
  return t(`common:validation.${error.rule}`, { param: error.param });
}

// The text of a form's error. A validation key without field details gets the bound the form
// knows for it as "{{param}}".
export function formErrorText(t: T, error: CommandError, param?: string): string {
  return param === undefined ? t(error.i18n_key) : t(error.i18n_key, { param });
}
