// ui/src/games/_hooks/use_game_sessions.ts - the user's game sessions (`game_sessions_list`
// {gameId, cursor}), page by page, optionally of one game, with the session running now.
import { useEffect, useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import type { Ipc } from "../../shared/ipc";
import { useStore } from "../../shared/store";
import { readSessionsPage, type SessionItem, type SessionsPage } from "./games_model";
import { createPaged, type Paged, type PagedState } from "./paged";

export type GameSessions = Paged<SessionItem, SessionsPage, string | null>;
export type GameSessionsState = PagedState<SessionItem, SessionsPage, string | null>;

export function createGameSessions(ipc: Ipc): GameSessions {
  return createPaged<SessionItem, SessionsPage, string | null>(
    async (gameId, cursor) => readSessionsPage(await ipc.invoke<unknown>("game_sessions_list", { gameId, cursor })),
    null,
  );
}

export function useGameSessions(gameId: string | null = null): [GameSessionsState, GameSessions] {
  const { ipc } = useServices();
  const sessions = useMemo(() => createGameSessions(ipc), [ipc]);
  useEffect(() => {
    void sessions.load(gameId);
  }, [sessions, gameId]);
  return [useStore(sessions.state), sessions];
}
