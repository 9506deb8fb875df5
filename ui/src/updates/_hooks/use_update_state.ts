// ui/src/updates/_hooks/use_update_state.ts - the update state: `updates_status`, then every
// "updates://state".
import { useEffect, useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { createResource, type Resource, type ResourceState } from "../../shared/resource";
import { useStore } from "../../shared/store";
import { readUpdateState, type UpdateState, updatesStatus } from "../ipc";

export function useUpdateState(): [ResourceState<UpdateState>, Resource<UpdateState>] {
  const { ipc } = useServices();
  const resource = useMemo(
    () => createResource(ipc, { command: () => updatesStatus(ipc), event: "updates://state", read: readUpdateState }),
    [ipc],
  );
  useEffect(() => {
    void resource.start();
    return () => resource.stop();
  }, [resource]);
  return [useStore(resource.state), resource];
}
