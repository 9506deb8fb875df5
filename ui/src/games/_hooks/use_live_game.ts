// ui/src/games/_hooks/use_live_game.ts - the game the streamer plays in the live, which picks the
// live profile whose rules apply (`live_profiles_set_live_game` {gameId}, null for none), as its
// answer tells it.
import { useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { type CommandError, type Ipc, toCommandError } from "../../shared/ipc";
import { createStore, type Store, useStore } from "../../shared/store";
import { createLpIpc } from "../../live_profiles/_hooks/ipc";

export interface LiveGameState {
  gameId: string | null;
  // The name of the live profile that applies now, if any.
  profileName: string | null;
  saving: boolean;
  error: CommandError | null;
}

export interface LiveGame {
  state: Store<LiveGameState>;
  choose(gameId: string | null): Promise<void>;
}

export function createLiveGame(ipc: Ipc): LiveGame {
  const lp = createLpIpc(ipc);
  const state = createStore<LiveGameState>({ gameId: null, profileName: null, saving: false, error: null });
  return {
    state,
    async choose(gameId) {
      state.update((s) => ({ ...s, saving: true, error: null }));
      try {
        const active = await lp.setLiveGame(gameId);
        state.set({ gameId: active.live_game_id, profileName: active.name, saving: false, error: null });
      } catch (raw) {
        state.update((s) => ({ ...s, saving: false, error: toCommandError(raw) }));
      }
    },
  };
}

export function useLiveGame(): [LiveGameState, LiveGame] {
  const { ipc } = useServices();
  const live = useMemo(() => createLiveGame(ipc), [ipc]);
  return [useStore(live.state), live];
}
