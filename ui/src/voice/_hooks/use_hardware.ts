// ui/src/voice/_hooks/use_hardware.ts - the machine side of voice: the compute and audio devices
// (`voice_devices`), the calibration of a language, the voice catalogue's state (from the status,
// then every "voice://catalog") with its refresh, and the credits of voices and models.
import { useEffect, useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { type CommandError, type Ipc, toCommandError } from "../../shared/ipc";
import { createResource, type Resource } from "../../shared/resource";
import { createStore, type Store, useStore } from "../../shared/store";
import { type CatalogState, type Lang, readCatalog, voiceError } from "./ipc";
import {
  type Calibration,
  createVoiceIpcExt,
  type Credit,
  type RefreshResult,
  type VoiceDevices,
  type VoiceIpcExt,
} from "./ipc_ext";

export const kCatalogEvent = "voice://catalog";

export interface Job<T> {
  busy: boolean;
  result: T | null;
  error: CommandError | null;
}

const idle = <T>(): Job<T> => ({ busy: false, result: null, error: null });

export interface HardwareModel {
  devices: Resource<VoiceDevices>;
  // The newest "voice://catalog"; null until one arrives (the status holds the state before).
  catalog: Store<CatalogState | null>;
  calibration: Store<Job<Calibration>>;
  refresh: Store<Job<RefreshResult>>;
  credits: Store<Job<Credit[]>>;
  start(): Promise<void>;
  stop(): void;
  calibrate(lang: Lang | null, force: boolean): Promise<void>;
  refreshCatalog(): Promise<void>;
  loadCredits(): Promise<void>;
}

async function runJob<T>(store: Store<Job<T>>, run: () => Promise<T>): Promise<void> {
  if (store.get().busy) return;
  store.set({ busy: true, result: store.get().result, error: null });
  try {
    store.set({ busy: false, result: await run(), error: null });
  } catch (raw) {
    store.set({ busy: false, result: null, error: voiceError(toCommandError(raw)) });
  }
}

export function createHardware(ipc: Ipc, ext: VoiceIpcExt = createVoiceIpcExt(ipc)): HardwareModel {
  const devices = createResource<VoiceDevices>(ipc, { command: ext.devices });
  const catalog = createStore<CatalogState | null>(null);
  const calibration = createStore<Job<Calibration>>(idle());
  const refresh = createStore<Job<RefreshResult>>(idle());
  const credits = createStore<Job<Credit[]>>(idle());
  let unlisten: (() => void) | null = null;
  let stopped = false;
  return {
    devices,
    catalog,
    calibration,
    refresh,
    credits,
    async start() {
      const stop = await ipc.listen(kCatalogEvent, (payload) => catalog.set(readCatalog(payload)));
      if (stopped) stop();
      else unlisten = stop;
      await devices.start();
    },
    stop() {
      stopped = true;
      unlisten?.();
      unlisten = null;
      devices.stop();
    },
    calibrate: (lang, force) => runJob(calibration, () => ext.calibrate(lang, force)),
    refreshCatalog: () => runJob(refresh, ext.catalogRefresh),
    loadCredits: () => runJob(credits, ext.credits),
  };
}

export function useHardware() {
  const { ipc } = useServices();
  const model = useMemo(() => createHardware(ipc), [ipc]);
  useEffect(() => {
    void model.start();
    return () => model.stop();
  }, [model]);
  return {
    model,
    devices: useStore(model.devices.state),
    catalog: useStore(model.catalog),
    calibration: useStore(model.calibration),
    refresh: useStore(model.refresh),
    credits: useStore(model.credits),
  };
}
