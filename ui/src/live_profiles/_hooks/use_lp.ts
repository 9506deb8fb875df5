// ui/src/live_profiles/_hooks/use_lp.ts - the live-profiles screen's data: the profile list (read
// again on every "live_profiles://changed" about the list), the settings of this computer, and
// the cloud sync's state ("live_profiles://sync" and the answer of "sync now"). The changes go
// through the area's `ipc`; each answers null or the command's error.
import { useEffect, useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { type CommandError, type Ipc, toCommandError } from "../../shared/ipc";
import { createStore, type Store, useStore } from "../../shared/store";
import { createResource, type Resource } from "../../shared/resource";
import {
  type ActivityEntry,
  createLpIpc,
  createRuntimeIpc,
  type LpIpc,
  type LpSettings,
  type ProfileSummary,
  readEntries,
  readOrchestrator,
  readSyncStatus,
  type RuntimeIpc,
  type RuntimeStatus,
  type SyncStatus,
} from "./ipc";
import { createLpQuery, isChange, type LpQuery } from "./lp_query";

export const kChangedEvent = "live_profiles://changed";
export const kSyncEvent = "live_profiles://sync";
export const kStatusEvent = "live_profiles://status";
export const kActivityEvent = "live_profiles://activity";
// The most activity entries the panel asks for.
export const kActivityLimit = 50;
// The most profiles one account keeps.
export const kMaxProfiles = 50;

export interface SyncState {
  // None until a run ended in this session.
  status: SyncStatus | null;
  busy: boolean;
  error: CommandError | null;
}

// How a file dialog command ended.
export type FileResult = "done" | "cancelled" | CommandError;

export interface Lp {
  ipc: LpIpc;
  profiles: LpQuery<ProfileSummary[]>;
  settings: LpQuery<LpSettings>;
  sync: Store<SyncState>;
  start(): Promise<void>;
  stop(): void;
  syncNow(): Promise<void>;
  duplicate(profileId: string): Promise<CommandError | null>;
  remove(profileId: string): Promise<CommandError | null>;
  saveSettings(settings: LpSettings): Promise<CommandError | null>;
  exportProfile(profileId: string): Promise<FileResult>;
  importProfile(): Promise<FileResult>;
}

async function fileResult(run: () => Promise<boolean>): Promise<FileResult> {
  try {
    return (await run()) ? "done" : "cancelled";
  } catch (raw) {
    return toCommandError(raw);
  }
}

async function attempt(run: () => Promise<unknown>): Promise<CommandError | null> {
  try {
    await run();
    return null;
  } catch (raw) {
    return toCommandError(raw);
  }
}

export function createLp(ipc: Ipc): Lp {
  const lp = createLpIpc(ipc);
  const profiles = createLpQuery(ipc, { load: lp.list, reloadOn: [{ event: kChangedEvent, when: isChange("list") }] });
  const settings = createLpQuery(ipc, { load: lp.settingsGet, reloadOn: [] });
  const sync = createStore<SyncState>({ status: null, busy: false, error: null });
  let unlisten: (() => void) | null = null;
  let stopped = false;
  return {
    ipc: lp,
    profiles,
    settings,
    sync,
    async start() {
      const stop = await ipc.listen(kSyncEvent, (payload) =>
        sync.update((s) => ({ ...s, status: readSyncStatus(payload) })),
      );
      if (stopped) stop();
      else unlisten = stop;
      await Promise.all([profiles.start(), settings.start()]);
    },
    stop() {
      stopped = true;
      unlisten?.();
      unlisten = null;
      profiles.stop();
      settings.stop();
    },
    async syncNow() {
      if (sync.get().busy) return;
      sync.update((s) => ({ ...s, busy: true, error: null }));
      try {
        const status = await lp.syncNow();
        sync.update((s) => ({ ...s, status, busy: false }));
      } catch (raw) {
        sync.update((s) => ({ ...s, busy: false, error: toCommandError(raw) }));
      }
    },
    duplicate: (profileId) => attempt(() => lp.duplicate(profileId)),
    remove: (profileId) => attempt(() => lp.remove(profileId)),
    saveSettings: (next) => attempt(async () => settings.set(await lp.settingsSet(next))),
    exportProfile: (profileId) => fileResult(async () => (await lp.exportProfile(profileId)) !== null),
    importProfile: () => fileResult(lp.importProfile),
  };
}

export function useLp() {
  const { ipc } = useServices();
  const model = useMemo(() => createLp(ipc), [ipc]);
  useEffect(() => {
    void model.start();
    return () => model.stop();
  }, [model]);
  return {
    model,
    profiles: useStore(model.profiles.state),
    settings: useStore(model.settings.state),
    sync: useStore(model.sync),
  };
}

// The "now" of the screen: the orchestrator's status (its part replaced by every
// "live_profiles://status") and the recent runs (replaced by every "live_profiles://activity"), with
// the runtime commands. Each command answers null or its error.
export interface Now {
  status: Resource<RuntimeStatus>;
  activity: Resource<ActivityEntry[]>;
  start(): Promise<void>;
  stop(): void;
  emergencyStop(): Promise<CommandError | null>;
  clearQueue(): Promise<CommandError | null>;
  cancelRun(runId: number): Promise<CommandError | null>;
  setTestMode(on: boolean): Promise<CommandError | null>;
}

export function createNow(ipc: Ipc, runtime: RuntimeIpc = createRuntimeIpc(ipc)): Now {
  const status = createResource<RuntimeStatus>(ipc, {
    command: runtime.status,
    event: kStatusEvent,
    // An event before the first answer has no permission yet: X11 needs none.
    merge: (current, payload) => ({
      permission: current?.permission ?? { state: "not_needed", hint_code: null },
      orchestrator: readOrchestrator((payload as { orchestrator?: unknown } | null)?.orchestrator),
    }),
  });
  const activity = createResource<ActivityEntry[]>(ipc, {
    command: () => runtime.activity(kActivityLimit),
    event: kActivityEvent,
    merge: (_current, payload) => readEntries(payload),
  });
  return {
    status,
    activity,
    async start() {
      await Promise.all([status.start(), activity.start()]);
    },
    stop() {
      status.stop();
      activity.stop();
    },
    emergencyStop: () => attempt(() => runtime.emergencyStop()),
    clearQueue: () => attempt(() => runtime.clearQueue()),
    cancelRun: (runId) => attempt(() => runtime.cancelRun(runId)),
    setTestMode: (on) => attempt(async () => status.set(await runtime.setTestMode(on))),
  };
}

export function useNow() {
  const { ipc } = useServices();
  const now = useMemo(() => createNow(ipc), [ipc]);
  useEffect(() => {
    void now.start();
    return () => now.stop();
  }, [now]);
  return { now, status: useStore(now.status.state), activity: useStore(now.activity.state) };
}
