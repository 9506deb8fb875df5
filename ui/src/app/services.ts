// ui/src/app/services.ts - builds the application-wide models over one bridge and starts them.
import { createConnectivity } from "../layout/_hooks/use_connectivity";
import { createProblems } from "../layout/_hooks/use_problems";
import { createServerState } from "../layout/_hooks/use_server_state";
import { createSession } from "../layout/_hooks/use_session";
import type { Ipc } from "../shared/ipc";
import { createRouter } from "../shared/routes";
import { createToasts } from "../shared/toast";
import { createUpdateState } from "../updates/_hooks/use_update_state";
import { createPreferences } from "./preferences";
import type { Services } from "./services_context";

export function createServices(ipc: Ipc, win: Window): Services {
  return {
    ipc,
    router: createRouter(win),
    toasts: createToasts(),
    session: createSession(ipc),
    preferences: createPreferences(ipc),
    connectivity: createConnectivity(ipc),
    problems: createProblems(ipc),
    serverState: createServerState(ipc),
    updates: createUpdateState(ipc),
  };
}

// Starts every model; resolves when each has had its first answer (or failure).
export async function startServices(services: Services): Promise<void> {
  await Promise.all([
    services.session.start(),
    services.preferences.start(),
    services.connectivity.start(),
    services.problems.start(),
    services.serverState.start(),
    services.updates.start(),
  ]);
}
