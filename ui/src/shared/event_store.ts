// ui/src/shared/event_store.ts - a store folded from the payloads of one shell event.
//
// `start` listens; `stop` stops listening, also when it comes before the listen has answered.
import { useEffect, useMemo } from "preact/hooks";
import { useServices } from "../app/services_context";
import type { Ipc } from "./ipc";
import { createStore, type Store, useStore } from "./store";

export interface EventStore<T> {
  items: Store<T>;
  start(): Promise<void>;
  stop(): void;
}

export function createEventStore<T>(
  ipc: Ipc,
  event: string,
  initial: T,
  fold: (current: T, payload: unknown) => T,
): EventStore<T> {
  const items = createStore<T>(initial);
  let unlisten: (() => void) | null = null;
  let stopped = false;
  return {
    items,
    async start() {
      const stop = await ipc.listen(event, (payload) => items.update((current) => fold(current, payload)));
      if (stopped) {
        stop();
      } else {
        unlisten = stop;
      }
    },
    stop() {
      stopped = true;
      unlisten?.();
      unlisten = null;
    },
  };
}

// The store `make` builds over the shell's ipc, listening while the component is mounted.
export function useEventStore<T>(make: (ipc: Ipc) => EventStore<T>): T {
  const { ipc } = useServices();
  const store = useMemo(() => make(ipc), [ipc]);
  useEffect(() => {
    void store.start();
    return () => store.stop();
  }, [store]);
  return useStore(store.items);
}
