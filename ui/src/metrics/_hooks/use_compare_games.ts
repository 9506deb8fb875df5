// ui/src/metrics/_hooks/use_compare_games.ts - the comparison of the picked games over all of the
// user's lives, with the chosen observer filter, read when the streamer asks for it.
import { useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { canCompare } from "../../metrics-analytics/selection";
import type { Ipc } from "../../shared/ipc";
import { useStore } from "../../shared/store";
import { analyticsIpc } from "./analytics_ipc";
import type { CompareGames, ObserverFilter } from "./ipc";
import { createLoadTask, type LoadState, type LoadTask } from "./load_task";

export interface GamesComparison {
  task: LoadTask<CompareGames>;
  compare(gameIds: string[], observer: ObserverFilter): void;
}

export function createGamesComparison(ipc: Ipc): GamesComparison {
  const task = createLoadTask<CompareGames>();
  return {
    task,
    compare(gameIds, observer) {
      if (canCompare(gameIds)) void task.run(() => analyticsIpc(ipc).compareGames(gameIds, observer));
    },
  };
}

export function useCompareGames(): [LoadState<CompareGames>, GamesComparison["compare"]] {
  const { ipc } = useServices();
  const comparison = useMemo(() => createGamesComparison(ipc), [ipc]);
  return [useStore(comparison.task.state), comparison.compare];
}
