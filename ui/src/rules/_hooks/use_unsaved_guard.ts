// ui/src/rules/_hooks/use_unsaved_guard.ts - tells the back end while the editor holds unsaved
// changes, and answers a quit it deferred ("rules://quit-requested"): save and then quit, quit
// without saving, or stay. Quitting goes through `app_quit_now`, which the guard lets through.
// Leaving the editor clears the flag.
import { useEffect, useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import type { Ipc } from "../../shared/ipc";
import { createStore, type Store, useStore } from "../../shared/store";
import { kQuitRequested } from "./events";
import { rulesIpc, type RulesIpc } from "./ipc";

export type QuitAnswer = "save" | "discard" | "stay";

export interface GuardState {
  asking: boolean;
  saving: boolean;
}

export interface UnsavedGuard {
  state: Store<GuardState>;
  setDirty(dirty: boolean): void;
  // `save` resolves true when the rules were saved.
  answer(choice: QuitAnswer, save: () => Promise<boolean>): Promise<void>;
  start(): Promise<void>;
  stop(): void;
}

export function createUnsavedGuard(ipc: Ipc, rules: RulesIpc = rulesIpc(ipc)): UnsavedGuard {
  const state = createStore<GuardState>({ asking: false, saving: false });
  let dirty = false;
  let unlisten: (() => void) | null = null;
  let stopped = false;
  const send = (value: boolean) => {
    dirty = value;
    void rules.setUnsaved(value).catch(() => undefined);
  };
  return {
    state,
    setDirty(next) {
      if (next !== dirty) send(next);
    },
    async answer(choice, save) {
      if (choice === "stay") {
        state.set({ asking: false, saving: false });
        return;
      }
      if (choice === "save") {
        state.set({ asking: true, saving: true });
        if (!(await save())) {
          state.set({ asking: true, saving: false });
          return;
        }
      }
      send(false);
      state.set({ asking: false, saving: false });
      await rules.quitNow();
    },
    async start() {
      stopped = false;
      const stop = await ipc.listen(kQuitRequested, () => state.set({ asking: true, saving: false }));
      if (stopped) stop();
      else unlisten = stop;
    },
    stop() {
      stopped = true;
      unlisten?.();
      unlisten = null;
      if (dirty) send(false);
    },
  };
}

export function useUnsavedGuard(dirty: boolean): [GuardState, UnsavedGuard] {
  const { ipc } = useServices();
  const guard = useMemo(() => createUnsavedGuard(ipc), [ipc]);
  useEffect(() => {
    void guard.start();
    return () => guard.stop();
  }, [guard]);
  useEffect(() => guard.setDirty(dirty), [guard, dirty]);
  return [useStore(guard.state), guard];
}
