// ui/src/app/models.ts - the shapes of the application-wide models: the session, whether the
// cloud can be reached, the agent's problems and the agent state fetched from the cloud. The
// context that holds them and the hooks that read them both import them from here.
import type { Resource } from "../shared/resource";

export interface SessionSummary {
  user_id: string;
  email: string;
  roles: string[];
  must_change_password: boolean;
  logged_in_at_ms: number;
  email_verified: boolean;
}

export type SessionState =
  | { state: "logged_out"; reason: string | null }
  | ({ state: "authenticated" | "password_change_required" } & SessionSummary);

export type Session = Resource<SessionState>;

export type ConnectivityStatus =
  | { state: "online"; since_ms: number }
  | { state: "connecting"; attempt: number; next_retry_ms: number }
  | { state: "offline"; since_ms: number; next_retry_ms: number };

export type Connectivity = Resource<ConnectivityStatus>;

export interface Problem {
  kind: string;
  severity: "warning" | "error";
  since_ms: number;
  detail: string | null;
}

export type Problems = Resource<Problem[]>;

export type RefreshOutcome = "updated" | "unchanged" | "rate_limited" | "cooldown" | "offline" | "failed";

export interface StateStatus {
  outcome: RefreshOutcome | null;
  cooldown_until_ms: number;
  retry_until_ms: number;
  state_version: string | null;
  fetched_at_ms: number;
}

export interface ServerState extends Resource<StateStatus> {
  // `state_refresh`; the answer becomes the status.
  refresh(): Promise<StateStatus>;
}
