// ui/src/home/_hooks/use_snapshot.ts - the local API's status: `local_api_snapshot`, then every
// "local-api://snapshot". Fields the agent leaves out or sends in another shape read as empty.
import { useEffect, useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import type { Ipc } from "../../shared/ipc";
import { createResource, type Resource, type ResourceState } from "../../shared/resource";
import { useStore } from "../../shared/store";

export interface LocalGame {
  game_id: string;
  name: string;
  platform: string;
  ws_connections: number;
  polling: boolean;
  connected_since: string;
}

export interface LiveCounters {
  diamonds: number;
  gifts: number;
  likes: number;
  comments: number;
  viewers: number;
}

export interface LocalApiSnapshot {
  port: number;
  listening: boolean;
  listen_error: string | null;
  live: { unique_id: string; started_at: string } | null;
  counters: LiveCounters | null;
  connected_count: number;
  connected_games: LocalGame[];
}

type Fields = Record<string, unknown>;

function fields(value: unknown): Fields | null {
  return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Fields) : null;
}
function count(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) && value >= 0 ? value : 0;
}
function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

function readGame(value: unknown): LocalGame | null {
  const v = fields(value);
  if (v === null || typeof v.game_id !== "string") {
    return null;
  }
  return {
    game_id: v.game_id,
    name: text(v.name),
    platform: text(v.platform),
    ws_connections: count(v.ws_connections),
    polling: v.polling === true,
    connected_since: text(v.connected_since),
  };
}

function readCounters(value: unknown): LiveCounters | null {
  const v = fields(value);
  if (v === null) {
    return null;
  }
  return {
    diamonds: count(v.diamonds),
    gifts: count(v.gifts),
    likes: count(v.likes),
    comments: count(v.comments),
    viewers: count(v.viewers),
  };
}

export function readSnapshot(value: unknown): LocalApiSnapshot {
  const v = fields(value) ?? {};
  const live = fields(v.live);
  const games = Array.isArray(v.connected_games) ? v.connected_games : [];
  return {
    port: count(v.port),
    listening: v.listening === true,
    listen_error: typeof v.listen_error === "string" ? v.listen_error : null,
    live: live === null ? null : { unique_id: text(live.unique_id), started_at: text(live.started_at) },
    counters: live === null ? null : readCounters(v.counters),
    connected_count: count(v.connected_count),
    connected_games: games.map(readGame).filter((game): game is LocalGame => game !== null),
  };
}

export type Snapshot = Resource<LocalApiSnapshot>;

export function createSnapshot(ipc: Ipc): Snapshot {
  return createResource(ipc, {
    command: "local_api_snapshot",
    event: "local-api://snapshot",
    read: readSnapshot,
    paced: true,
  });
}

export function useSnapshot(): ResourceState<LocalApiSnapshot> {
  const { ipc } = useServices();
  const snapshot = useMemo(() => createSnapshot(ipc), [ipc]);
  useEffect(() => {
    void snapshot.start();
    return () => snapshot.stop();
  }, [snapshot]);
  return useStore(snapshot.state);
}
