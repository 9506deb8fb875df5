// ui/src/metrics/_hooks/ipc.ts - the metrics commands and the records they answer.
//
// Every figure is the cloud's, as the agent hands it over; the UI only arranges it.
import type { Ipc } from "../../shared/ipc";

export type LiveStatus = "active" | "ended" | "interrupted";

export interface LiveCard {
  live_id: string;
  unique_id: string;
  observer: boolean;
  status: LiveStatus;
  started_at: string;
  duration_s: number;
  duration: { hours: number; minutes: number };
  diamonds: number;
  gifts: number;
  viewers_peak: number;
  game_names: string[];
}

export interface LivesView {
  cards: LiveCard[];
  next_cursor: string | null;
}

export interface Totals {
  diamonds: number;
  gifts: number;
  likes: number;
  comments: number;
  follows: number;
  shares: number;
  subscribes: number;
  viewers_peak: number;
}

export interface LiveDetail {
  live_id: string;
  unique_id: string;
  observer: boolean;
  status: LiveStatus;
  started_at: string;
  ended_at: string | null;
  duration_s: number;
  totals: Totals;
  gifters: number;
}

export interface MinuteRow {
  minute_ts?: string;
  offset_min: number;
  viewers: number | null;
  likes: number;
  comments: number;
  joins: number;
  gifts: number;
  diamonds: number;
}

export interface LiveMinutes {
  live_id: string;
  complete: boolean;
  minutes: MinuteRow[];
}

export interface TopGifter {
  rank: number;
  viewer_id: string;
  unique_id: string;
  nickname: string;
  avatar_url: string;
  diamonds: number;
  gifts: number;
}

export interface TopGiftersPage {
  live_id: string;
  items: TopGifter[];
  next_cursor: string | null;
}

export interface LiveGameItem {
  game_id: string;
  name: string;
  platform: string;
  diamonds: number;
  gifts: number;
  share_of_diamonds: number;
}

export interface LiveGames {
  totals: { diamonds: number; gifts: number };
  games: LiveGameItem[];
  unassigned: { diamonds: number; gifts: number };
}

export interface CompareLiveItem {
  live_id: string;
  started_at: string;
  duration_s: number;
  totals: Totals;
  viewers_avg: number | null;
  diamonds_per_hour: number | null;
  minutes: MinuteRow[] | null;
}

export interface CompareLives {
  items: CompareLiveItem[];
}

export interface GameTotalItem {
  game_id: string;
  name: string;
  platform: string;
  lives: number;
  sessions_duration_s: number;
  diamonds: number;
  gifts: number;
  events: number;
  diamonds_per_hour: number | null;
  last_played_at: string;
}

export interface GamesTotals {
  items: GameTotalItem[];
}

export type ObserverFilter = "all" | "only" | "exclude";

export interface CompareGameItem {
  game_id: string;
  name: string;
  platform: string;
  lives: number;
  sessions: number;
  diamonds: number;
  gifts: number;
  events: number;
  diamonds_per_hour: number | null;
  events_per_hour: number | null;
}

export interface CompareGames {
  observer: ObserverFilter;
  items: CompareGameItem[];
}

export interface LiveNow {
  active: boolean;
  live: { live_id: string; started_at: string; duration_s: number; game_name: string | null } | null;
  counters: { diamonds: number; gifts: number; likes: number; comments: number; viewers: number } | null;
  updated_at: string | null;
  stale: boolean;
}

export interface MetricsFlags {
  compare: boolean;
  csv_export: boolean;
}

export type ExportRequest =
  | { scope: "user"; dataset: "lives" | "games" }
  | { scope: "live"; dataset: "summary" | "minutes" | "top_gifters" | "games"; live_id: string };

export type ExportOutcome = { status: "saved"; file_name: string; bytes: number } | { status: "cancelled" };

export interface MetricsIpc {
  lives(cursor: string | null): Promise<LivesView>;
  detail(liveId: string): Promise<LiveDetail>;
  minutes(liveId: string): Promise<LiveMinutes>;
  gifters(liveId: string, cursor: string | null): Promise<TopGiftersPage>;
  liveNow(): Promise<LiveNow>;
  flags(): Promise<MetricsFlags>;
  exportCsv(request: ExportRequest): Promise<ExportOutcome>;
}

export function metricsIpc(ipc: Ipc): MetricsIpc {
  return {
    lives: (cursor) => ipc.invoke("metrics_lives_list", { cursor }),
    detail: (liveId) => ipc.invoke("metrics_live_detail", { liveId }),
    minutes: (liveId) => ipc.invoke("metrics_live_minutes", { liveId }),
    gifters: (liveId, cursor) => ipc.invoke("metrics_top_gifters", { liveId, cursor }),
    liveNow: () => ipc.invoke("metrics_live_now"),
    flags: () => ipc.invoke("metrics_flags"),
    exportCsv: (request) => ipc.invoke("metrics_export_csv", { request }),
  };
}
