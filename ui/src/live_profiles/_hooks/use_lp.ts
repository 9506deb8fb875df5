// ui/src/live_profiles/_hooks/use_lp.ts - the live-profiles screen's data: the profile list (read
// again on every "live_profiles://changed" about the list), the settings of this computer, and
// the cloud sync's state ("live_profiles://sync" and the answer of "sync now"). The changes go
// through the area's `ipc`; each answers null or the command's error.
import { useEffect, useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { type CommandError, type Ipc, toCommandError } from "../../shared/ipc";
import { createStore, type Store, useStore } from "../../shared/store";
import { createLpIpc, type LpIpc, type LpSettings, type ProfileSummary, readSyncStatus, type SyncStatus } from "./ipc";
import { createLpQuery, isChange, type LpQuery } from "./lp_query";

export const kChangedEvent = "live_profiles://changed";
export const kSyncEvent = "live_profiles://sync";
// The most profiles one account keeps.
export const kMaxProfiles = 50;

export interface SyncState {
  // None until a run ended in this session.
  status: SyncStatus | null;
  busy: boolean;
  error: CommandError | null;
}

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
