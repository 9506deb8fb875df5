// ui/src/games/_hooks/use_visible_games.ts - the catalogue games the user may see (`games_list`
// {platform, cursor}), page by page, optionally of one platform. The back end already leaves out
// the games of platforms the user's flags do not enable; the latest page also tells which
// platforms those are and whether the rules editor is on.
import { useEffect, useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import type { Ipc } from "../../shared/ipc";
import { useStore } from "../../shared/store";
import { type GameSummary, type GamesPage, type Platform, readGamesPage } from "./games_model";
import { createPaged, type Paged, type PagedState } from "./paged";

export type VisibleGames = Paged<GameSummary, GamesPage, Platform | null>;
export type VisibleGamesState = PagedState<GameSummary, GamesPage, Platform | null>;

export function createVisibleGames(ipc: Ipc): VisibleGames {
  return createPaged<GameSummary, GamesPage, Platform | null>(
    async (platform, cursor) => readGamesPage(await ipc.invoke<unknown>("games_list", { platform, cursor })),
    null,
  );
}

export function useVisibleGames(): [VisibleGamesState, VisibleGames] {
  const { ipc } = useServices();
  const games = useMemo(() => createVisibleGames(ipc), [ipc]);
  useEffect(() => {
    void games.load(null);
  }, [games]);
  return [useStore(games.state), games];
}
