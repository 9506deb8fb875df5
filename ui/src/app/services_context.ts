// ui/src/app/services_context.ts - the application-wide models, reached by the hooks through
// one context so that every screen shows the same session, preferences, status and update state.
import { createContext } from "preact";
import { useContext } from "preact/hooks";
import type { Ipc } from "../shared/ipc";
import type { Router } from "../shared/routes";
import type { Toasts } from "../shared/toast";
import type { UpdateStateModel } from "../updates/_hooks/use_update_state";
import type { Connectivity, Problems, ServerState, Session } from "./models";
import type { PreferencesModel } from "./preferences";

export interface Services {
  ipc: Ipc;
  router: Router;
  toasts: Toasts;
  session: Session;
  preferences: PreferencesModel;
  connectivity: Connectivity;
  problems: Problems;
  serverState: ServerState;
  updates: UpdateStateModel;
}

export const ServicesContext = createContext<Services | null>(null);

export function useServices(): Services {
  const services = useContext(ServicesContext);
  if (services === null) {
    throw new Error("useServices outside the application");
  }
  return services;
}
