// ui/src/diagnostics/_hooks/use_diagnostics.ts - what the diagnostics screen shows and does:
// `app_info` and `diagnostics_system_info` once, `diagnostics_export` and
// `diagnostics_open_logs_dir` on request.
import { useEffect, useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { type CommandError, type Ipc, toCommandError } from "../../shared/ipc";
import { createStore, type Store, useStore } from "../../shared/store";

export interface AppInfo {
  version: string;
  api_base_url: string;
  data_dir: string;
  logs_dir: string;
}

export interface SystemInfo {
  os_family: string;
  os_name: string;
  os_display_version: string;
  os_build: string;
  arch: string;
  webview2_version: string | null;
  chrome_path: string | null;
  meets_requirements: boolean;
}

export interface ExportSummary {
  file_name: string;
  size_bytes: number;
}

export interface DiagnosticsState {
  app: AppInfo | null;
  system: SystemInfo | null;
  error: CommandError | null;
  exporting: boolean;
  exported: ExportSummary | null;
}

export interface Diagnostics {
  state: Store<DiagnosticsState>;
  load(): Promise<void>;
  exportBundle(): Promise<ExportSummary | null>;
  openLogs(): Promise<CommandError | null>;
}

export function createDiagnostics(ipc: Ipc): Diagnostics {
  const state = createStore<DiagnosticsState>({
    app: null,
    system: null,
    error: null,
    exporting: false,
    exported: null,
  });
  return {
    state,
    async load() {
      const [app, system] = await Promise.allSettled([
        ipc.invoke<AppInfo>("app_info"),
        ipc.invoke<SystemInfo>("diagnostics_system_info"),
      ]);
      const failed = [app, system].find((result) => result.status === "rejected");
      state.update((s) => ({
        ...s,
        app: app.status === "fulfilled" ? app.value : s.app,
        system: system.status === "fulfilled" ? system.value : s.system,
        error: failed === undefined ? null : toCommandError(failed.reason),
      }));
    },
    async exportBundle() {
      if (state.get().exporting) {
        return null;
      }
      state.update((s) => ({ ...s, exporting: true, error: null }));
      try {
        const summary = await ipc.invoke<ExportSummary>("diagnostics_export");
        state.update((s) => ({ ...s, exporting: false, exported: summary }));
        return summary;
      } catch (raw) {
        state.update((s) => ({ ...s, exporting: false, error: toCommandError(raw) }));
        return null;
      }
    },
    async openLogs() {
      try {
        await ipc.invoke("diagnostics_open_logs_dir");
        return null;
      } catch (raw) {
        return toCommandError(raw);
      }
    },
  };
}

export function useDiagnostics(): [DiagnosticsState, Diagnostics] {
  const { ipc } = useServices();
  const diagnostics = useMemo(() => createDiagnostics(ipc), [ipc]);
  useEffect(() => {
    void diagnostics.load();
  }, [diagnostics]);
  return [useStore(diagnostics.state), diagnostics];
}
