// ui/src/games/_hooks/use_games_view.ts - what the games screen shows at once: the visible games of
// the chosen platform, the installed kits with their installs, and the live's game; with the
// platforms the user may filter by and whether the rules editor is on, both from the latest page.
import type { Platform } from "./games_model";
import { type Kits, type KitsState, useKits } from "./use_kits";
import { type LiveGame, type LiveGameState, useLiveGame } from "./use_live_game";
import { type VisibleGames, type VisibleGamesState, useVisibleGames } from "./use_visible_games";

export interface GamesView {
  games: VisibleGamesState;
  catalogue: VisibleGames;
  kitsState: KitsState;
  kits: Kits;
  liveState: LiveGameState;
  live: LiveGame;
  // "all" first, then the enabled platforms in the catalogue's order.
  filters: (Platform | null)[];
  rulesEditor: boolean;
}

export function useGamesView(): GamesView {
  const [games, catalogue] = useVisibleGames();
  const [kitsState, kits] = useKits();
  const [liveState, live] = useLiveGame();
  return {
    games,
    catalogue,
    kitsState,
    kits,
    liveState,
    live,
    filters: [null, ...(games.last?.enabled_platforms ?? [])],
    rulesEditor: games.last?.rules_editor_enabled ?? false,
  };
}
