// ui/src/live_profiles/_components/status_bar.tsx - what the rules do now: armed for a live or not,
// test mode with the minutes it has left, the runs waiting and running; the emergency stop and the
// test-mode switch.
import { useState } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { useT } from "../../shared/i18n_context";
import type { CommandError } from "../../shared/ipc";
import type { OrchestratorState } from "../_hooks/ipc";

export interface StatusBarProps {
  // None while the first status is on its way.
  orchestrator: OrchestratorState | null;
  emergencyStop(): Promise<CommandError | null>;
  setTestMode(on: boolean): Promise<CommandError | null>;
}

// Whole minutes left, at least 1 while any time is left.
export const minutesLeft = (ms: number): number => Math.max(1, Math.ceil(ms / 60_000));

export function StatusBar({ orchestrator, emergencyStop, setTestMode }: StatusBarProps) {
  const t = useT();
  const { toasts } = useServices();
  const [busy, setBusy] = useState(false);
  const run = async (action: () => Promise<CommandError | null>) => {
    setBusy(true);
    const error = await action();
    setBusy(false);
    if (error !== null) toasts.error(error);
  };
  const testLeft = orchestrator?.test_mode_left_ms ?? null;
  const testing = testLeft !== null && testLeft > 0;
  return (
    <section class="qv-lp-status" data-testid="lp-status" data-armed={orchestrator?.armed === true}>
      <span class={`qv-pill ${orchestrator?.armed ? "qv-pill-ok" : "qv-pill-warn"}`} data-testid="lp-status-armed">
        <span class="qv-pill-dot" />
        {orchestrator?.armed ? t("agent:live_profiles.status.armed") : t("agent:live_profiles.status.not_armed")}
      </span>
      {testing && (
        <span class="qv-pill qv-pill-busy" data-testid="lp-status-test">
          <span class="qv-pill-dot" />
          {t("agent:live_profiles.status.test_left", { count: minutesLeft(testLeft) })}
        </span>
      )}
      {orchestrator !== null && (
        <span class="qv-muted" data-testid="lp-status-runs">
          {t("agent:live_profiles.status.runs", {
            pending: orchestrator.pending_runs,
            running: orchestrator.in_flight,
          })}
        </span>
      )}
      <button
        type="button"
        class="qv-button qv-button-quiet"
        data-testid="lp-test-mode"
        aria-pressed={testing}
        disabled={busy}
        onClick={() => void run(() => setTestMode(!testing))}
      >
        {testing ? t("agent:live_profiles.status.test_off") : t("agent:live_profiles.status.test_on")}
      </button>
      <button
        type="button"
        class="qv-button qv-lp-stop"
        data-testid="lp-emergency-stop"
        disabled={busy}
        onClick={() => void run(emergencyStop)}
      >
        {t("agent:live_profiles.status.stop")}
      </button>
    </section>
  );
}
