// ui/src/metrics/_hooks/use_metrics_flags.ts - which optional metrics features the cloud turned
// on; while they cannot be read, comparisons and the export stay hidden.
import { useEffect, useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { useStore } from "../../shared/store";
import { metricsIpc, type MetricsFlags } from "./ipc";
import { createLoadTask } from "./load_task";

export const kFlagsOff: MetricsFlags = { compare: false, csv_export: false };

export function useMetricsFlags(): MetricsFlags {
  const { ipc } = useServices();
  const task = useMemo(() => createLoadTask<MetricsFlags>(), []);
  useEffect(() => {
    void task.run(() => metricsIpc(ipc).flags());
  }, [ipc, task]);
  return useStore(task.state).value ?? kFlagsOff;
}
