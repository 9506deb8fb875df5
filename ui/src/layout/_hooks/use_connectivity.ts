// ui/src/layout/_hooks/use_connectivity.ts - whether the cloud can be reached:
// `connectivity_status`, then every "connectivity:changed".
import type { Connectivity, ConnectivityStatus } from "../../app/models";
import { useServices } from "../../app/services_context";
import type { Ipc } from "../../shared/ipc";
import { createResource, type ResourceState } from "../../shared/resource";
import { useStore } from "../../shared/store";

export function readConnectivity(value: unknown): ConnectivityStatus {
  const v = (typeof value === "object" && value !== null ? value : {}) as Record<string, unknown>;
  const num = (x: unknown) => (typeof x === "number" ? x : 0);
  if (v.state === "online") return { state: "online", since_ms: num(v.since_ms) };
  if (v.state === "offline")
    return { state: "offline", since_ms: num(v.since_ms), next_retry_ms: num(v.next_retry_ms) };
  return { state: "connecting", attempt: num(v.attempt), next_retry_ms: num(v.next_retry_ms) };
}

// Whole seconds until the next attempt (never negative), or null when none is planned.
export function secondsToRetry(status: ConnectivityStatus | null, now_ms: number): number | null {
  if (status === null || status.state === "online") {
    return null;
  }
  return Math.max(0, Math.ceil((status.next_retry_ms - now_ms) / 1000));
}

export function createConnectivity(ipc: Ipc): Connectivity {
  return createResource(ipc, { command: "connectivity_status", event: "connectivity:changed", read: readConnectivity });
}

export function useConnectivity(): ResourceState<ConnectivityStatus> {
  return useStore(useServices().connectivity.state);
}
