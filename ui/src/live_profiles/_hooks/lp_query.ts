// ui/src/live_profiles/_hooks/lp_query.ts - one kind of live-profile data: a resource read by a
// call of the area's `ipc` and read again on the area's events that say it changed.
//
// `start` subscribes to those events first and then reads, so a change during the read is not
// lost; as with every resource, only the newest read sets the value and a failed one keeps the
// last value with its error.
import type { Ipc } from "../../shared/ipc";
import { createResource, type Resource } from "../../shared/resource";

export interface LpQueryOptions<T> {
  load(): Promise<T>;
  // The events after which the data is read again; `when` picks the payloads that count.
  reloadOn: { event: string; when?(payload: unknown): boolean }[];
}

export type LpQuery<T> = Resource<T>;

export function createLpQuery<T>(ipc: Ipc, options: LpQueryOptions<T>): LpQuery<T> {
  const resource = createResource<T>(ipc, { command: options.load });
  const unlisten: (() => void)[] = [];
  let stopped = false;
  return {
    ...resource,
    async start() {
      for (const { event, when } of options.reloadOn) {
        const stop = await ipc.listen(event, (payload) => {
          if (when === undefined || when(payload)) void resource.reload();
        });
        if (stopped) stop();
        else unlisten.push(stop);
      }
      await resource.start();
    },
    stop() {
      stopped = true;
      for (const stop of unlisten.splice(0)) stop();
      resource.stop();
    },
  };
}

// A "live_profiles://changed" payload about `what` ("list" or "active").
export function isChange(what: string): (payload: unknown) => boolean {
  return (payload) => typeof payload === "object" && payload !== null && (payload as { what?: unknown }).what === what;
}
