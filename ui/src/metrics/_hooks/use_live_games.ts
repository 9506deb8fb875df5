// ui/src/metrics/_hooks/use_live_games.ts - how one live's diamonds split across the games played
// in it, read again whenever another live is chosen.
import { useEffect, useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import type { Ipc } from "../../shared/ipc";
import { useStore } from "../../shared/store";
import type { LiveGames } from "./ipc";
import { createLoadTask, type LoadState, type LoadTask } from "./load_task";

export interface LiveGamesView {
  games: LoadTask<LiveGames>;
  show(liveId: string): Promise<void>;
}

export function createLiveGames(ipc: Ipc): LiveGamesView {
  const games = createLoadTask<LiveGames>();
  return {
    games,
    show: (liveId) => games.run(() => ipc.invoke<LiveGames>("metrics_live_games", { liveId })),
  };
}

export function useLiveGames(liveId: string | null): LoadState<LiveGames> {
  const { ipc } = useServices();
  const view = useMemo(() => createLiveGames(ipc), [ipc]);
  useEffect(() => {
    if (liveId !== null) void view.show(liveId);
  }, [view, liveId]);
  return useStore(view.games.state);
}
