// ui/src/home/_hooks/use_first_steps.ts - the home screen's first steps: how many games the user
// may play (`games_list`, its first page) and whether a game session runs now or how many the
// user has had (`game_sessions_list`, its first page), and how many lives the user has saved
// (`metrics_lives_list`, its first page). Each line stays empty while its read fails.
import { useEffect, useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { readGamesPage, readSessionsPage } from "../../games/_hooks/games_model";
import { metricsIpc } from "../../metrics/_hooks/ipc";
import type { Ipc } from "../../shared/ipc";
import { createStore, type Store, useStore } from "../../shared/store";

export interface FirstSteps {
  // Games on the catalogue's first page, and whether more pages follow.
  games: { count: number; more: boolean } | null;
  sessions: { count: number; more: boolean; active: boolean } | null;
  lives: { count: number; more: boolean } | null;
}

export interface FirstStepsModel {
  state: Store<FirstSteps>;
  load(): Promise<void>;
}

export function createFirstSteps(ipc: Ipc): FirstStepsModel {
  const state = createStore<FirstSteps>({ games: null, sessions: null, lives: null });
  const games = async () => {
    try {
      const page = readGamesPage(await ipc.invoke<unknown>("games_list", {}));
      state.update((s) => ({ ...s, games: { count: page.items.length, more: page.next_cursor !== null } }));
    } catch {
      state.update((s) => ({ ...s, games: null }));
    }
  };
  const sessions = async () => {
    try {
      const page = readSessionsPage(await ipc.invoke<unknown>("game_sessions_list", {}));
      state.update((s) => ({
        ...s,
        sessions: { count: page.items.length, more: page.next_cursor !== null, active: page.active !== null },
      }));
    } catch {
      state.update((s) => ({ ...s, sessions: null }));
    }
  };
  const lives = async () => {
    try {
      const view = await metricsIpc(ipc).lives(null);
      state.update((s) => ({ ...s, lives: { count: view.cards.length, more: view.next_cursor !== null } }));
    } catch {
      state.update((s) => ({ ...s, lives: null }));
    }
  };
  return {
    state,
    async load() {
      await Promise.all([games(), sessions(), lives()]);
    },
  };
}

export function useFirstSteps(): FirstSteps {
  const { ipc } = useServices();
  const steps = useMemo(() => createFirstSteps(ipc), [ipc]);
  useEffect(() => {
    void steps.load();
  }, [steps]);
  return useStore(steps.state);
}
