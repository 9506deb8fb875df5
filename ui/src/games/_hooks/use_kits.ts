// ui/src/games/_hooks/use_kits.ts - the installed kits (`kits_list`), their installs with progress
// (`kits_install` {gameId, folder} and the event "kits://progress"), uninstalls (`kits_uninstall`
// {gameId}), the GTA V folders found on the computer (`kits_gta_detect`) and the folder dialog
// (`kits_pick_folder` {target}).
//
// Progress is kept per game from the first event of an install until the install answers, and
// the answer's kit (or an uninstall's absence of one) shows at once; the installed kits are read
// again after every install and uninstall, whatever its outcome, so that the screen shows the
// disk as the agent recorded it.
import { useEffect, useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { type CommandError, type Ipc, toCommandError } from "../../shared/ipc";
import { createStore, type Store, useStore } from "../../shared/store";
import {
  type GtaInstall,
  type InstalledKit,
  type KitProgress,
  type PickedFolder,
  readGtaInstall,
  readInstalledKit,
  readInstalledKits,
  readPickedFolder,
  readProgress,
  readUninstallOutcome,
  type UninstallOutcome,
} from "./kit_model";

export interface KitsState {
  installed: Record<string, InstalledKit>;
  // Games whose install or uninstall waits for its answer.
  busy: string[];
  progress: Record<string, KitProgress>;
  // Each game's latest failed install, uninstall or choice.
  errors: Record<string, CommandError>;
  listError: CommandError | null;
  detected: GtaInstall[] | null;
}

export interface Kits {
  state: Store<KitsState>;
  start(): Promise<void>;
  stop(): void;
  reload(): Promise<void>;
  // The new installation, or null when it failed (the error is kept for the game).
  install(gameId: string, folder?: string | null): Promise<InstalledKit | null>;
  uninstall(gameId: string): Promise<UninstallOutcome | null>;
  detectGta(): Promise<GtaInstall[]>;
  // Null when the user chose nothing or the choice was refused (kept for the game).
  pickFolder(gameId: string, target: "gtav" | "fivem"): Promise<PickedFolder | null>;
}

const without = <T>(map: Record<string, T>, key: string): Record<string, T> => {
  const { [key]: _dropped, ...rest } = map;
  return rest;
};

export function createKits(ipc: Ipc): Kits {
  const state = createStore<KitsState>({
    installed: {},
    busy: [],
    progress: {},
    errors: {},
    listError: null,
    detected: null,
  });
  let unlisten: (() => void) | null = null;
  let stopped = false;

  const fail = (gameId: string, raw: unknown) =>
    state.update((s) => ({ ...s, errors: { ...s.errors, [gameId]: toCommandError(raw) } }));
  const begin = (gameId: string) =>
    state.update((s) => ({ ...s, busy: [...s.busy, gameId], errors: without(s.errors, gameId) }));
  const end = (gameId: string) =>
    state.update((s) => ({ ...s, busy: s.busy.filter((id) => id !== gameId), progress: without(s.progress, gameId) }));

  const reload = async () => {
    try {
      const kits = readInstalledKits(await ipc.invoke<unknown>("kits_list"));
      state.update((s) => ({
        ...s,
        installed: Object.fromEntries(kits.map((kit) => [kit.game_id, kit])),
        listError: null,
      }));
    } catch (raw) {
      state.update((s) => ({ ...s, listError: toCommandError(raw) }));
    }
  };

  return {
    state,
    reload,
    async start() {
      const stop = await ipc.listen("kits://progress", (payload) => {
        const progress = readProgress(payload);
        if (progress === null || !state.get().busy.includes(progress.game_id)) return;
        state.update((s) => ({ ...s, progress: { ...s.progress, [progress.game_id]: progress } }));
      });
      if (stopped) {
        stop();
        return;
      }
      unlisten = stop;
      await reload();
    },
    stop() {
      stopped = true;
      unlisten?.();
      unlisten = null;
    },
    async install(gameId, folder = null) {
      if (state.get().busy.includes(gameId)) return null;
      begin(gameId);
      try {
        const args: Record<string, unknown> = { gameId };
        if (folder !== null) args.folder = folder;
        const kit = readInstalledKit(await ipc.invoke<unknown>("kits_install", args));
        state.update((s) => ({ ...s, installed: { ...s.installed, [gameId]: kit } }));
        return kit;
      } catch (raw) {
        fail(gameId, raw);
        return null;
      } finally {
        end(gameId);
        await reload();
      }
    },
    async uninstall(gameId) {
      if (state.get().busy.includes(gameId)) return null;
      begin(gameId);
      try {
        const outcome = readUninstallOutcome(await ipc.invoke<unknown>("kits_uninstall", { gameId }));
        state.update((s) => ({ ...s, installed: without(s.installed, gameId) }));
        return outcome;
      } catch (raw) {
        fail(gameId, raw);
        return null;
      } finally {
        end(gameId);
        await reload();
      }
    },
    async detectGta() {
      try {
        const found = await ipc.invoke<unknown>("kits_gta_detect");
        const detected = Array.isArray(found) ? found.map(readGtaInstall) : [];
        state.update((s) => ({ ...s, detected }));
        return detected;
      } catch {
        state.update((s) => ({ ...s, detected: [] }));
        return [];
      }
    },
    async pickFolder(gameId, target) {
      try {
        return readPickedFolder(await ipc.invoke<unknown>("kits_pick_folder", { target }));
      } catch (raw) {
        fail(gameId, raw);
        return null;
      }
    },
  };
}

export function useKits(): [KitsState, Kits] {
  const { ipc } = useServices();
  const kits = useMemo(() => createKits(ipc), [ipc]);
  useEffect(() => {
    void kits.start();
    return () => kits.stop();
  }, [kits]);
  return [useStore(kits.state), kits];
}
