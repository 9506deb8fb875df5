// ui/src/live_profiles/_hooks/lp_query.ts - one kind of live-profile data: read by a call of the
// area's `ipc`, read again on the area's events that say it changed.
//
// `start` subscribes first and then reads, so a change during the read is not lost. Only the
// newest read may set the value: an older answer that arrives late is dropped. A failed read keeps
// the last value and records the error. `set` takes a value a command answered.
import { type Ipc, toCommandError } from "../../shared/ipc";
import type { ResourceState } from "../../shared/resource";
import { createStore, type Store } from "../../shared/store";

export interface LpQueryOptions<T> {
  load(): Promise<T>;
  // The events after which the data is read again; `when` picks the payloads that count.
  reloadOn: { event: string; when?(payload: unknown): boolean }[];
}

export interface LpQuery<T> {
  state: Store<ResourceState<T>>;
  start(): Promise<void>;
  reload(): Promise<void>;
  set(value: T): void;
  stop(): void;
}

export function createLpQuery<T>(ipc: Ipc, options: LpQueryOptions<T>): LpQuery<T> {
  const state = createStore<ResourceState<T>>({ value: null, error: null, loading: false });
  let generation = 0;
  let stopped = false;
  const unlisten: (() => void)[] = [];

  const reload = async () => {
    const mine = ++generation;
    state.update((s) => ({ ...s, loading: true }));
    try {
      const value = await options.load();
      if (mine === generation && !stopped) state.set({ value, error: null, loading: false });
    } catch (raw) {
      if (mine === generation && !stopped) state.update((s) => ({ ...s, error: toCommandError(raw), loading: false }));
    }
  };

  return {
    state,
    async start() {
      for (const { event, when } of options.reloadOn) {
        const stop = await ipc.listen(event, (payload) => {
          if (when === undefined || when(payload)) void reload();
        });
        if (stopped) stop();
        else unlisten.push(stop);
      }
      await reload();
    },
    reload,
    set(value) {
      generation++;
      state.set({ value, error: null, loading: false });
    },
    stop() {
      stopped = true;
      for (const stop of unlisten.splice(0)) stop();
    },
  };
}

// A "live_profiles://changed" payload about `what` ("list" or "active").
export function isChange(what: string): (payload: unknown) => boolean {
  return (payload) => typeof payload === "object" && payload !== null && (payload as { what?: unknown }).what === what;
}
