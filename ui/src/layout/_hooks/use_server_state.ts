// ui/src/layout/_hooks/use_server_state.ts - the agent state fetched from the cloud:
// `state_status`, read again on every "state:changed".
import type { RefreshOutcome, ServerState, StateStatus } from "../../app/models";
import { useServices } from "../../app/services_context";
import type { Ipc } from "../../shared/ipc";
import { createResource, type ResourceState } from "../../shared/resource";
import { useStore } from "../../shared/store";

export function readStateStatus(value: unknown): StateStatus {
  const v = (typeof value === "object" && value !== null ? value : {}) as Record<string, unknown>;
  const num = (x: unknown) => (typeof x === "number" ? x : 0);
  const outcomes: readonly string[] = ["updated", "unchanged", "rate_limited", "cooldown", "offline", "failed"];
  return {
    outcome: typeof v.outcome === "string" && outcomes.includes(v.outcome) ? (v.outcome as RefreshOutcome) : null,
    cooldown_until_ms: num(v.cooldown_until_ms),
    retry_until_ms: num(v.retry_until_ms),
    state_version: typeof v.state_version === "string" ? v.state_version : null,
    fetched_at_ms: num(v.fetched_at_ms),
  };
}

export function createServerState(ipc: Ipc): ServerState {
  const resource = createResource(ipc, { command: "state_status", read: readStateStatus });
  let unlisten: (() => void) | null = null;
  return {
    ...resource,
    async start() {
      unlisten = await ipc.listen("state:changed", () => void resource.reload());
      await resource.start();
    },
    stop() {
      unlisten?.();
      resource.stop();
    },
    async refresh() {
      const status = readStateStatus(await ipc.invoke<unknown>("state_refresh"));
      resource.set(status);
      return status;
    },
  };
}

export function useServerState(): ResourceState<StateStatus> {
  return useStore(useServices().serverState.state);
}
