// ui/src/metrics/_hooks/analytics_ipc.ts - the analytics commands: totals per game over all lives
// and the comparisons of picked lives or games.
import type { Ipc } from "../../shared/ipc";
import type { CompareGames, CompareLives, GamesTotals, ObserverFilter } from "./ipc";

export interface AnalyticsIpc {
  gamesTotals(): Promise<GamesTotals>;
  compareLives(liveIds: string[]): Promise<CompareLives>;
  compareGames(gameIds: string[], observer: ObserverFilter): Promise<CompareGames>;
}

export function analyticsIpc(ipc: Ipc): AnalyticsIpc {
  return {
    gamesTotals: () => ipc.invoke("metrics_games_totals"),
    compareLives: (liveIds) => ipc.invoke("metrics_compare_lives", { liveIds }),
    compareGames: (gameIds, observer) =>
      ipc.invoke("metrics_compare_games", { gameIds, observer, from: null, to: null }),
  };
}
