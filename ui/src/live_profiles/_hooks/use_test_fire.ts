// ui/src/live_profiles/_hooks/use_test_fire.ts - a test fire of a stored profile's rules: the
// countdown the agent announces ("live_profiles://test_countdown" {remaining_ms}) while the fire
// waits, the started runs, and a cancel that ends the countdown and the runs test fires started.
import { useEffect, useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { type CommandError, type Ipc, toCommandError } from "../../shared/ipc";
import { createStore, type Store, useStore } from "../../shared/store";

export const kCountdownEvent = "live_profiles://test_countdown";

export interface TestFireState {
  // The profile being fired, none when no fire waits.
  profile_id: string | null;
  // The one rule being fired, none when the fire runs every rule that matches.
  rule_id: string | null;
  // The last countdown value announced; none before the first.
  remaining_ms: number | null;
  // The runs of the last fire that went off.
  run_ids: number[];
  error: CommandError | null;
}

export interface TestFireOptions {
  ruleId?: string;
  event?: Record<string, unknown>;
  countdownMs?: number;
}

export interface TestFire {
  state: Store<TestFireState>;
  start(): Promise<void>;
  stop(): void;
  fire(profileId: string, options?: TestFireOptions): Promise<void>;
  cancel(): Promise<void>;
}

const kIdle: TestFireState = { profile_id: null, rule_id: null, remaining_ms: null, run_ids: [], error: null };

export function createTestFire(ipc: Ipc): TestFire {
  const state = createStore<TestFireState>(kIdle);
  let unlisten: (() => void) | null = null;
  let stopped = false;
  let generation = 0;
  return {
    state,
    async start() {
      const stop = await ipc.listen(kCountdownEvent, (payload) => {
        const remaining = (payload as { remaining_ms?: unknown } | null)?.remaining_ms;
        if (state.get().profile_id !== null && typeof remaining === "number") {
          state.update((s) => ({ ...s, remaining_ms: remaining }));
        }
      });
      if (stopped) stop();
      else unlisten = stop;
    },
    stop() {
      stopped = true;
      unlisten?.();
      unlisten = null;
    },
    async fire(profileId, options = {}) {
      // A second fire ends the first one's countdown in the agent; only the newest answer counts.
      const mine = ++generation;
      state.set({ ...kIdle, profile_id: profileId, rule_id: options.ruleId ?? null });
      try {
        const answer = await ipc.invoke<{ run_ids?: unknown; cancelled?: unknown }>("live_profiles_test_fire", {
          profileId,
          ...(options.ruleId === undefined ? {} : { ruleId: options.ruleId }),
          event: options.event ?? {},
          ...(options.countdownMs === undefined ? {} : { countdownMs: options.countdownMs }),
        });
        if (mine !== generation) return;
        const runIds = Array.isArray(answer?.run_ids)
          ? answer.run_ids.filter((id): id is number => typeof id === "number")
          : [];
        state.set({ ...kIdle, run_ids: runIds });
      } catch (raw) {
        if (mine === generation) state.set({ ...kIdle, error: toCommandError(raw) });
      }
    },
    async cancel() {
      generation++;
      state.set(kIdle);
      try {
        await ipc.invoke<unknown>("live_profiles_test_cancel");
      } catch (raw) {
        state.update((s) => ({ ...s, error: toCommandError(raw) }));
      }
    },
  };
}

export function useTestFire() {
  const { ipc } = useServices();
  const testFire = useMemo(() => createTestFire(ipc), [ipc]);
  useEffect(() => {
    void testFire.start();
    return () => testFire.stop();
  }, [testFire]);
  return { testFire, state: useStore(testFire.state) };
}
