// ui/src/shared/event_store.ts - a store folded from the payloads of one shell event.
//
// Payloads are folded as they arrive, but the store shows the result on the live beat (see
// live_beat.ts): all that arrived since the last beat reach it in a single update, so a busy live
// re-renders its lists a few times a second however many events arrive, and what waits is never
// more than one folded value. `start` listens; `stop` stops listening and drops what waits, also
// when it comes before the listen has answered.
import { useEffect, useMemo } from "preact/hooks";
import { useServices } from "../app/services_context";
import type { Ipc } from "./ipc";
import { offLiveBeat, onLiveBeat } from "./live_beat";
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
  let waiting: { value: T } | null = null;
  const flush = () => {
    if (waiting !== null) {
      items.set(waiting.value);
      waiting = null;
    }
  };
  const take = (payload: unknown) => {
    waiting = { value: fold(waiting === null ? items.get() : waiting.value, payload) };
    onLiveBeat(flush);
  };
  return {
    items,
    async start() {
      const stop = await ipc.listen(event, take);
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
      offLiveBeat(flush);
      waiting = null;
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
