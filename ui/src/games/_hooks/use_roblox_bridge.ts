// ui/src/games/_hooks/use_roblox_bridge.ts - the Roblox bridge for the `roblox` screen: the agent's
// own status (`roblox_bridge_status`) and the mailbox view (`roblox_bridge_view_get`, then every
// "roblox-bridge://view"). While the screen is shown the agent is told so
// (`roblox_bridge_view_watch` true: it refreshes at once and every 30 s) and told again when it is
// left (false: no more requests); every view that arrives also re-reads the status. `refresh`
// asks for one refresh now (`roblox_bridge_view_refresh`) and shows the view it answers.
import { useEffect, useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { type CommandError, type Ipc, toCommandError } from "../../shared/ipc";
import { createResource, type Resource, type ResourceState } from "../../shared/resource";
import { useStore } from "../../shared/store";

export type LocalState = "active" | "paused_inactive" | "paused_forbidden";

export interface MailboxReport {
  pendingEvents: number;
  pendingBytes: number;
  ack: string;
}

export interface GameStatus {
  gameId: string;
  sessionId: string;
  state: LocalState;
  lastCode: string;
  mailbox: MailboxReport | null;
}

export interface BridgeStatus {
  enabled: boolean;
  liveId: string | null;
  liveConfirmed: boolean;
  games: GameStatus[];
}

export interface ServerSession {
  sessionId: string;
  robloxUserId: string;
  jobId: string;
  placeId: string;
  selectedBy: string;
  createdAt: string;
  lastPollAt: string;
}

export interface GameView {
  gameId: string;
  gameName: string;
  active: boolean;
  session: ServerSession | null;
  types: string[];
  pendingEvents: number;
  pendingBytes: number;
  ack: string;
  ackAtMs: number | null;
  liveId: string | null;
  endedAt: string | null;
  localState: LocalState | null;
  lastCode: string | null;
}

export interface BridgeView {
  fetchedAtMs: number | null;
  stale: boolean;
  lastError: string | null;
  games: GameView[];
}

type Json = Record<string, unknown>;

const asRecord = (value: unknown): Json | null =>
  typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Json) : null;
const text = (value: unknown): string => (typeof value === "string" ? value : "");
const textOrNull = (value: unknown): string | null => (typeof value === "string" ? value : null);
const count = (value: unknown): number =>
  typeof value === "number" && Number.isFinite(value) && value >= 0 ? Math.floor(value) : 0;
const timeOrNull = (value: unknown): number | null =>
  typeof value === "number" && Number.isFinite(value) ? value : null;
const kStates: readonly LocalState[] = ["active", "paused_inactive", "paused_forbidden"];
const stateOrNull = (value: unknown): LocalState | null => kStates.find((state) => state === value) ?? null;
const list = <T>(value: unknown, read: (item: unknown) => T | null): T[] =>
  Array.isArray(value) ? value.map(read).filter((item): item is T => item !== null) : [];

function readMailbox(value: unknown): MailboxReport | null {
  const v = asRecord(value);
  if (v === null) return null;
  return { pendingEvents: count(v.pending_events), pendingBytes: count(v.pending_bytes), ack: text(v.ack) };
}

function readGameStatus(value: unknown): GameStatus | null {
  const v = asRecord(value);
  if (v === null || typeof v.game_id !== "string") return null;
  return {
    gameId: v.game_id,
    sessionId: text(v.session_id),
    state: stateOrNull(v.state) ?? "active",
    lastCode: text(v.last_code),
    mailbox: readMailbox(v.mailbox),
  };
}

// The status as the screen uses it; a missing or unreadable one reads as the bridge switched off.
export function readBridgeStatus(value: unknown): BridgeStatus {
  const v = asRecord(value) ?? {};
  return {
    enabled: v.enabled === true,
    liveId: textOrNull(v.live_id),
    liveConfirmed: v.live_confirmed === true,
    games: list(v.games, readGameStatus),
  };
}

function readSession(value: unknown): ServerSession | null {
  const v = asRecord(value);
  if (v === null) return null;
  return {
    sessionId: text(v.session_id),
    robloxUserId: text(v.roblox_user_id),
    jobId: text(v.job_id),
    placeId: text(v.place_id),
    selectedBy: text(v.selected_by),
    createdAt: text(v.created_at),
    lastPollAt: text(v.last_poll_at),
  };
}

function readGameView(value: unknown): GameView | null {
  const v = asRecord(value);
  if (v === null || typeof v.game_id !== "string") return null;
  return {
    gameId: v.game_id,
    gameName: text(v.game_name),
    active: v.active === true,
    session: readSession(v.session),
    types: list(v.types, textOrNull),
    pendingEvents: count(v.pending_events),
    pendingBytes: count(v.pending_bytes),
    ack: text(v.ack),
    ackAtMs: timeOrNull(v.ack_at_ms),
    liveId: textOrNull(v.live_id),
    endedAt: textOrNull(v.ended_at),
    localState: stateOrNull(v.local_state),
    lastCode: textOrNull(v.last_code),
  };
}

// The mailbox view; a missing or unreadable one reads as the view before any fetch.
export function readBridgeView(value: unknown): BridgeView {
  const v = asRecord(value) ?? {};
  return {
    fetchedAtMs: timeOrNull(v.fetched_at_ms),
    stale: v.stale === true,
    lastError: textOrNull(v.last_error),
    games: list(v.games, readGameView),
  };
}

export interface RobloxBridge {
  status: Resource<BridgeStatus>;
  view: Resource<BridgeView>;
  // Tells the agent whether the view is shown; starting shows it, stopping hides it.
  start(): Promise<void>;
  stop(): void;
  // Null when the view came back, else the command's error.
  refresh(): Promise<CommandError | null>;
}

export function createRobloxBridge(ipc: Ipc): RobloxBridge {
  const status = createResource(ipc, { command: "roblox_bridge_status", read: readBridgeStatus });
  const view = createResource(ipc, {
    command: "roblox_bridge_view_get",
    event: "roblox-bridge://view",
    read: readBridgeView,
    merge: (_current, payload) => {
      void status.reload();
      return readBridgeView(payload);
    },
  });
  const watch = (visible: boolean) => ipc.invoke("roblox_bridge_view_watch", { visible }).catch(() => undefined);
  return {
    status,
    view,
    async start() {
      await Promise.all([status.start(), view.start()]);
      await watch(true);
    },
    stop() {
      void watch(false);
      status.stop();
      view.stop();
    },
    async refresh() {
      try {
        view.set(readBridgeView(await ipc.invoke<unknown>("roblox_bridge_view_refresh")));
        void status.reload();
        return null;
      } catch (raw) {
        return toCommandError(raw);
      }
    },
  };
}

export function useRobloxBridge(): [ResourceState<BridgeStatus>, ResourceState<BridgeView>, RobloxBridge] {
  const { ipc } = useServices();
  const bridge = useMemo(() => createRobloxBridge(ipc), [ipc]);
  useEffect(() => {
    void bridge.start();
    return () => bridge.stop();
  }, [bridge]);
  return [useStore(bridge.status.state), useStore(bridge.view.state), bridge];
}
