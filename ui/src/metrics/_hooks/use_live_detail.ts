// ui/src/metrics/_hooks/use_live_detail.ts - one live's detail, minute series and gifter ranking
// (page by page), read together whenever another live is chosen.
import { useEffect, useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { createPaged, type Paged, type PagedState } from "../../games/_hooks/paged";
import type { Ipc } from "../../shared/ipc";
import { useStore } from "../../shared/store";
import { type LiveDetail, type LiveMinutes, metricsIpc, type TopGifter, type TopGiftersPage } from "./ipc";
import { createLoadTask, type LoadState, type LoadTask } from "./load_task";

export interface LiveView {
  detail: LoadTask<LiveDetail>;
  minutes: LoadTask<LiveMinutes>;
  gifters: Paged<TopGifter, TopGiftersPage, string>;
  show(liveId: string): Promise<void>;
}

export function createLiveView(ipc: Ipc): LiveView {
  const metrics = metricsIpc(ipc);
  const detail = createLoadTask<LiveDetail>();
  const minutes = createLoadTask<LiveMinutes>();
  const gifters = createPaged<TopGifter, TopGiftersPage, string>(
    (liveId, cursor) => metrics.gifters(liveId, cursor),
    "",
  );
  return {
    detail,
    minutes,
    gifters,
    async show(liveId) {
      await Promise.all([
        detail.run(() => metrics.detail(liveId)),
        minutes.run(() => metrics.minutes(liveId)),
        gifters.load(liveId),
      ]);
    },
  };
}

export interface LiveViewState {
  detail: LoadState<LiveDetail>;
  minutes: LoadState<LiveMinutes>;
  gifters: PagedState<TopGifter, TopGiftersPage, string>;
}

export function useLiveDetail(liveId: string | null): [LiveViewState, LiveView] {
  const { ipc } = useServices();
  const view = useMemo(() => createLiveView(ipc), [ipc]);
  useEffect(() => {
    if (liveId !== null) void view.show(liveId);
  }, [view, liveId]);
  const state = {
    detail: useStore(view.detail.state),
    minutes: useStore(view.minutes.state),
    gifters: useStore(view.gifters.state),
  };
  return [state, view];
}
