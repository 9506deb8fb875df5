// ui/src/shared/resource.ts - one kind of back-end data: read by a command, kept current by an
// event.
//
// `start` subscribes first and then reads, so a change that happens during the read is not lost;
// an event that arrives before the read's answer wins over that (older) answer. A failed read
// keeps the last value and records the error. A `paced` resource, one a live's events keep
// changing, shows what its events bring on the live beat (see live_beat.ts) instead of at once.
import { type CommandError, type Ipc, toCommandError } from "./ipc";
import { offLiveBeat, onLiveBeat } from "./live_beat";
import { createStore, type Store } from "./store";

export interface ResourceState<T> {
  value: T | null;
  error: CommandError | null;
  loading: boolean;
}

export interface ResourceOptions<T> {
  // The command that reads the value, or a function that does (an area's command wrapper).
  command: string | (() => Promise<unknown>);
  event?: string;
  // Turns the command's answer into the value; by default the answer itself.
  read?: (answer: unknown) => T;
  // Turns an event payload into the next value, given the current one; by default `read`.
  merge?: (current: T | null, payload: unknown) => T | null;
  // Events show on the live beat, commands' answers at once.
  paced?: boolean;
}

export interface Resource<T> {
  state: Store<ResourceState<T>>;
  start(): Promise<void>;
  reload(): Promise<void>;
  // Replaces the value, as after a command that answers the new value.
  set(value: T): void;
  stop(): void;
}

export function createResource<T>(ipc: Ipc, options: ResourceOptions<T>): Resource<T> {
  const read = options.read ?? ((answer: unknown) => answer as T);
  const merge = options.merge ?? ((_current: T | null, payload: unknown) => read(payload));
  const state = createStore<ResourceState<T>>({ value: null, error: null, loading: false });
  let generation = 0;
  let unlisten: (() => void) | null = null;
  let stopped = false;
  let waiting: { value: T | null } | null = null;
  const show = () => {
    if (waiting !== null) {
      state.set({ value: waiting.value, error: null, loading: false });
      waiting = null;
    }
  };
  const drop = () => {
    offLiveBeat(show);
    waiting = null;
  };

  const reload = async () => {
    const mine = ++generation;
    state.update((s) => ({ ...s, loading: true }));
    try {
      const answer = await (typeof options.command === "string"
        ? ipc.invoke<unknown>(options.command)
        : options.command());
      if (mine === generation) {
        drop();
        state.set({ value: read(answer), error: null, loading: false });
      }
    } catch (raw) {
      if (mine === generation) {
        state.update((s) => ({ ...s, error: toCommandError(raw), loading: false }));
      }
    }
  };

  return {
    state,
    async start() {
      if (options.event !== undefined) {
        const stop = await ipc.listen(options.event, (payload) => {
          generation++;
          if (options.paced === true) {
            waiting = { value: merge(waiting === null ? state.get().value : waiting.value, payload) };
            onLiveBeat(show);
          } else {
            state.update((s) => ({ value: merge(s.value, payload), error: null, loading: false }));
          }
        });
        if (stopped) {
          stop();
        } else {
          unlisten = stop;
        }
      }
      await reload();
    },
    reload,
    set(value) {
      generation++;
      drop();
      state.set({ value, error: null, loading: false });
    },
    stop() {
      stopped = true;
      unlisten?.();
      unlisten = null;
      drop();
    },
  };
}
