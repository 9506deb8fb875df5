// ui/src/settings/_hooks/use_settings.ts - the device settings: `settings_get`, then every
// "settings:changed", whose payload names only what changed.
import { useEffect, useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import type { Ipc } from "../../shared/ipc";
import { createResource, type Resource, type ResourceState } from "../../shared/resource";
import { useStore } from "../../shared/store";

export interface SettingsView {
  local_api_port: number;
  autostart: boolean;
}

export function readSettings(value: unknown): SettingsView {
  const v = (typeof value === "object" && value !== null ? value : {}) as Record<string, unknown>;
  return {
    local_api_port: typeof v.local_api_port === "number" ? v.local_api_port : 17920,
    autostart: v.autostart === true,
  };
}

export function mergeSettings(current: SettingsView | null, payload: unknown): SettingsView | null {
  if (current === null || typeof payload !== "object" || payload === null) {
    return current;
  }
  const change = payload as Record<string, unknown>;
  return {
    local_api_port: typeof change.local_api_port === "number" ? change.local_api_port : current.local_api_port,
    autostart: typeof change.autostart === "boolean" ? change.autostart : current.autostart,
  };
}

export function createSettings(ipc: Ipc): Resource<SettingsView> {
  return createResource(ipc, {
    command: "settings_get",
    event: "settings:changed",
    read: readSettings,
    merge: mergeSettings,
  });
}

export function useSettings(): [ResourceState<SettingsView>, Resource<SettingsView>] {
  const { ipc } = useServices();
  const settings = useMemo(() => createSettings(ipc), [ipc]);
  useEffect(() => {
    void settings.start();
    return () => settings.stop();
  }, [settings]);
  return [useStore(settings.state), settings];
}
