// ui/src/metrics/_hooks/use_analytics_view.ts - the user's totals per game over all lives.
import { useEffect, useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { useStore } from "../../shared/store";
import { analyticsIpc } from "./analytics_ipc";
import type { GamesTotals } from "./ipc";
import { createLoadTask, type LoadState } from "./load_task";

export function useAnalyticsView(): LoadState<GamesTotals> {
  const { ipc } = useServices();
  const task = useMemo(() => createLoadTask<GamesTotals>(), []);
  useEffect(() => {
    void task.run(() => analyticsIpc(ipc).gamesTotals());
  }, [ipc, task]);
  return useStore(task.state);
}
