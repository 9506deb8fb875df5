// ui/src/diagnostics/page.tsx - the diagnostics screen: version, folders and system facts, the
// diagnostics bundle and the log folder. A failed open of the log folder stays on the screen with
// its reason and the folder's path, so the logs can still be found by hand.
import { useState } from "preact/hooks";
import { useServices } from "../app/services_context";
import { fieldError } from "../shared/form/ctx";
import { FormError } from "../shared/form/field";
import { useT } from "../shared/i18n_context";
import type { CommandError } from "../shared/ipc";
import { useDiagnostics } from "./_hooks/use_diagnostics";

export function DiagnosticsPage() {
  const t = useT();
  const { toasts } = useServices();
  const [state, diagnostics] = useDiagnostics();
  const [logsFailure, setLogsFailure] = useState<CommandError | null>(null);
  const exportBundle = async () => {
    const summary = await diagnostics.exportBundle();
    if (summary !== null) {
      toasts.push("success", "agent:diagnostics.exported", { file: summary.file_name });
    }
  };
  const openLogs = async () => {
    setLogsFailure(await diagnostics.openLogs());
  };
  const fact = (label: string, value: string | null | undefined) => (
    <>
      <dt>{label}</dt>
      <dd>{value ?? "—"}</dd>
    </>
  );
  return (
    <section class="qv-card" data-testid="diagnostics-page">
      <h1>{t("agent:shell.nav.diagnostics")}</h1>
      <FormError error={state.error} />
      <dl class="qv-facts">
        {fact(t("agent:diagnostics.version"), state.app?.version)}
        {fact(t("agent:diagnostics.api"), state.app?.api_base_url)}
        {fact(t("agent:diagnostics.data_dir"), state.app?.data_dir)}
        {fact(t("agent:diagnostics.logs_dir"), state.app?.logs_dir)}
        {fact(
          t("agent:diagnostics.os"),
          state.system && `${state.system.os_name} ${state.system.os_display_version} (${state.system.arch})`,
        )}
        {fact(
          t("agent:diagnostics.chrome"),
          state.system?.chrome_path ?? (state.system ? t("agent:diagnostics.chrome_missing") : null),
        )}
        {fact(
          t("agent:diagnostics.requirements"),
          state.system &&
            t(
              state.system.meets_requirements
                ? "agent:diagnostics.requirements_met"
                : "agent:diagnostics.requirements_unmet",
            ),
        )}
      </dl>
      <div class="qv-actions">
        <button type="button" class="qv-button" disabled={state.exporting} onClick={() => void exportBundle()}>
          {state.exporting ? t("agent:diagnostics.exporting") : t("agent:diagnostics.export")}
        </button>
        <button type="button" class="qv-button qv-button-quiet" onClick={() => void openLogs()}>
          {t("agent:diagnostics.open_logs")}
        </button>
      </div>
      {logsFailure !== null && (
        <p class="qv-form-error" role="alert" data-testid="diagnostics-logs-failed" data-code={logsFailure.code}>
          {t(logsFailure.i18n_key, { path: fieldError(logsFailure, "path")?.param ?? state.app?.logs_dir ?? "" })}
        </p>
      )}
    </section>
  );
}
