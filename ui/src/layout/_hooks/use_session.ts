// ui/src/layout/_hooks/use_session.ts - the user's session: `auth_session`, then every
// "session:changed". The auth commands answer the new state, which replaces it at once.
import type { Session, SessionState } from "../../app/models";
import { useServices } from "../../app/services_context";
import type { Ipc } from "../../shared/ipc";
import { createResource, type ResourceState } from "../../shared/resource";
import type { SessionKind } from "../../shared/routes";
import { useStore } from "../../shared/store";

// A state as the back end sends it; anything unreadable counts as signed out.
export function readSession(value: unknown): SessionState {
  const v = (typeof value === "object" && value !== null ? value : {}) as Record<string, unknown>;
  if (v.state === "authenticated" || v.state === "password_change_required") {
    return {
      state: v.state,
      user_id: String(v.user_id ?? ""),
      email: String(v.email ?? ""),
      roles: Array.isArray(v.roles) ? v.roles.map(String) : [],
      must_change_password: v.must_change_password === true,
      logged_in_at_ms: typeof v.logged_in_at_ms === "number" ? v.logged_in_at_ms : 0,
      email_verified: v.email_verified === true,
    };
  }
  return { state: "logged_out", reason: typeof v.reason === "string" ? v.reason : null };
}

export function sessionKind(state: ResourceState<SessionState>): SessionKind {
  return state.value?.state ?? "logged_out";
}

export function createSession(ipc: Ipc): Session {
  return createResource(ipc, { command: "auth_session", event: "session:changed", read: readSession });
}

export function useSession(): ResourceState<SessionState> {
  return useStore(useServices().session.state);
}
