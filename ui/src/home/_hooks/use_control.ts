// ui/src/home/_hooks/use_control.ts - the agent's channel to the cloud: `control_status`, then
// every "control://status". An offline status carries the wait before the next attempt; it is
// kept as the instant of that attempt, so a countdown stays right between two events.
import { useEffect, useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import type { Ipc } from "../../shared/ipc";
import { createResource, type Resource, type ResourceState } from "../../shared/resource";
import { useStore } from "../../shared/store";

export const kChannelStates = [
  "connecting",
  "connected_ws",
  "connected_long_poll",
  "offline",
  "session_revoked",
] as const;

export type ChannelState = (typeof kChannelStates)[number];

export interface ControlStatus {
  status: ChannelState;
  // When the next attempt is due (offline only), in the page's clock.
  retryAtMs: number | null;
}

// An unknown or missing status reads as "offline", as the agent reports no status.
export function readControlStatus(value: unknown, now_ms: number = Date.now()): ControlStatus {
  const v = (typeof value === "object" && value !== null ? value : {}) as Record<string, unknown>;
  const status = kChannelStates.find((state) => state === v.status) ?? "offline";
  const wait = typeof v.retry_in_ms === "number" && Number.isFinite(v.retry_in_ms) ? Math.max(0, v.retry_in_ms) : null;
  return { status, retryAtMs: status === "offline" && wait !== null ? now_ms + wait : null };
}

export function isConnected(status: ChannelState): boolean {
  return status === "connected_ws" || status === "connected_long_poll";
}

export type Control = Resource<ControlStatus>;

export function createControl(ipc: Ipc): Control {
  return createResource(ipc, {
    command: "control_status",
    event: "control://status",
    read: (answer) => readControlStatus(answer),
  });
}

export function useControl(): ResourceState<ControlStatus> {
  const { ipc } = useServices();
  const control = useMemo(() => createControl(ipc), [ipc]);
  useEffect(() => {
    void control.start();
    return () => control.stop();
  }, [control]);
  return useStore(control.state);
}
