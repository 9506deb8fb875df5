// ui/src/metrics/_hooks/use_live_now.ts - the live in progress as the cloud counts it, read again
// every `kLiveNowMs` while the screen is shown.
import { useEffect, useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { useStore } from "../../shared/store";
import { type LiveNow, metricsIpc } from "./ipc";
import { createLoadTask, type LoadState } from "./load_task";

export const kLiveNowMs = 15_000;

export function useLiveNow(): LoadState<LiveNow> {
  const { ipc } = useServices();
  const task = useMemo(() => createLoadTask<LiveNow>(), []);
  useEffect(() => {
    const read = () => void task.run(() => metricsIpc(ipc).liveNow());
    read();
    const timer = setInterval(read, kLiveNowMs);
    return () => clearInterval(timer);
  }, [ipc, task]);
  return useStore(task.state);
}
