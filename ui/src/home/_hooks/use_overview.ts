// ui/src/home/_hooks/use_overview.ts - the signed-in user as the cloud sees it
// (`account_overview`): e-mail, its verification, roles and observer mode. It is read again on
// every "session:changed" of a signed-in session, since a renewed session can change what the
// cloud answers.
import { useEffect, useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import type { Ipc } from "../../shared/ipc";
import { createResource, type Resource, type ResourceState } from "../../shared/resource";
import { useStore } from "../../shared/store";

export interface AccountOverview {
  user_id: string;
  email: string;
  email_verified: boolean;
  roles: string[];
  observer_mode: boolean;
}

export function readOverview(value: unknown): AccountOverview {
  const v = (typeof value === "object" && value !== null ? value : {}) as Record<string, unknown>;
  return {
    user_id: String(v.user_id ?? ""),
    email: String(v.email ?? ""),
    email_verified: v.email_verified === true,
    roles: Array.isArray(v.roles) ? v.roles.map(String) : [],
    observer_mode: v.observer_mode === true,
  };
}

export type Overview = Resource<AccountOverview>;

export function createOverview(ipc: Ipc): Overview {
  const resource = createResource(ipc, { command: "account_overview", read: readOverview });
  let unlisten: (() => void) | null = null;
  let stopped = false;
  return {
    ...resource,
    async start() {
      const stop = await ipc.listen("session:changed", (payload) => {
        if ((payload as { state?: unknown } | null)?.state !== "logged_out") {
          void resource.reload();
        }
      });
      if (stopped) {
        stop();
      } else {
        unlisten = stop;
      }
      await resource.start();
    },
    stop() {
      stopped = true;
      unlisten?.();
      unlisten = null;
      resource.stop();
    },
  };
}

export function useOverview(): ResourceState<AccountOverview> {
  const { ipc } = useServices();
  const overview = useMemo(() => createOverview(ipc), [ipc]);
  useEffect(() => {
    void overview.start();
    return () => overview.stop();
  }, [overview]);
  return useStore(overview.state);
}
