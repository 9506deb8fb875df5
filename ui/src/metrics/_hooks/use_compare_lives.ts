// ui/src/metrics/_hooks/use_compare_lives.ts - the comparison of the picked lives, read when the
// streamer asks for it.
import { useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { canCompare } from "../../metrics-analytics/selection";
import { useStore } from "../../shared/store";
import { analyticsIpc } from "./analytics_ipc";
import type { CompareLives } from "./ipc";
import { createLoadTask, type LoadState } from "./load_task";

export function useCompareLives(): [LoadState<CompareLives>, (liveIds: string[]) => void] {
  const { ipc } = useServices();
  const task = useMemo(() => createLoadTask<CompareLives>(), []);
  const compare = (liveIds: string[]) => {
    if (canCompare(liveIds)) void task.run(() => analyticsIpc(ipc).compareLives(liveIds));
  };
  return [useStore(task.state), compare];
}
