// ui/src/metrics/_hooks/use_metrics_lives.ts - the user's lives as cards, page by page.
import { useEffect, useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { createPaged, type Paged, type PagedState } from "../../games/_hooks/paged";
import type { Ipc } from "../../shared/ipc";
import { useStore } from "../../shared/store";
import { type LiveCard, metricsIpc } from "./ipc";

interface LivesPage {
  items: LiveCard[];
  next_cursor: string | null;
}

export type MetricsLives = Paged<LiveCard, LivesPage, null>;
export type MetricsLivesState = PagedState<LiveCard, LivesPage, null>;

export function createMetricsLives(ipc: Ipc): MetricsLives {
  return createPaged<LiveCard, LivesPage, null>(async (_filter, cursor) => {
    const view = await metricsIpc(ipc).lives(cursor);
    return { items: view.cards, next_cursor: view.next_cursor };
  }, null);
}

export function useMetricsLives(): [MetricsLivesState, MetricsLives] {
  const { ipc } = useServices();
  const lives = useMemo(() => createMetricsLives(ipc), [ipc]);
  useEffect(() => {
    void lives.load(null);
  }, [lives]);
  return [useStore(lives.state), lives];
}
