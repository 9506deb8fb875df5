// ui/src/updates/_hooks/use_update_state.ts - the update state: `updates_status`, then every
// "updates://state". One model for the whole application (services.ts), read at start: the banner,
// the frame, the updates screen and the settings all show the same state, and the version the agent
// was just updated to, which `updates_status` reports only once, reaches every one of them.
import { useServices } from "../../app/services_context";
import type { Ipc } from "../../shared/ipc";
import { createResource, type Resource, type ResourceState } from "../../shared/resource";
import { useStore } from "../../shared/store";
import { readUpdateState, type UpdateState, updatesStatus } from "../ipc";

export type UpdateStateModel = Resource<UpdateState>;

export function createUpdateState(ipc: Ipc): UpdateStateModel {
  return createResource(ipc, { command: () => updatesStatus(ipc), event: "updates://state", read: readUpdateState });
}

export function useUpdateState(): [ResourceState<UpdateState>, UpdateStateModel] {
  const { updates } = useServices();
  return [useStore(updates.state), updates];
}
