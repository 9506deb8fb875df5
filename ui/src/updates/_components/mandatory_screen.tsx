// ui/src/updates/_components/mandatory_screen.tsx - the screen of a mandatory update, shown in
// place of every other screen while the cloud requires a newer agent: the running and the minimum
// version (and the newest one named), what the update service is doing, the countdown to the
// moment it installs even though a live is on air, the wait before the next attempt after a failed
// one, and "update now" (`updates_force_now`), which ends either wait at once.
//
// The agent tells the retry wait only as its length, so its countdown starts when the screen
// learns of the wait.
import { useRef, useState } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { useT } from "../../shared/i18n_context";
import { toCommandError } from "../../shared/ipc";
import { useNow } from "../../shared/use_now";
import { type MandatoryView, type UpdatePhase, type UpdateState, updatesForceNow } from "../ipc";
import { PhaseLine } from "./phase_line";

const kWorking: ReadonlySet<UpdatePhase["kind"]> = new Set(["checking", "downloading", "installing"]);

// Whole seconds from `now` to the instant `at`, at least 0; null when `at` reads as no instant.
function secondsUntil(at: string, now: number): number | null {
  const ms = Date.parse(at);
  if (!Number.isFinite(ms)) return null;
  return Math.max(0, Math.ceil((ms - now) / 1000));
}

// "4:05" for 245 seconds.
function clockText(seconds: number): string {
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
}

// When the current retry wait was first seen; null while none runs.
function useWaitStart(waiting: boolean): number | null {
  const start = useRef<number | null>(null);
  if (!waiting) start.current = null;
  else if (start.current === null) start.current = Date.now();
  return start.current;
}

interface MandatoryScreenProps {
  state: UpdateState;
  mandatory: MandatoryView;
  // The state `updates_force_now` answered.
  onState(state: UpdateState): void;
}

export function MandatoryScreen({ state, mandatory, onState }: MandatoryScreenProps) {
  const t = useT();
  const { ipc, toasts } = useServices();
  const [forcing, setForcing] = useState(false);
  const retryStart = useWaitStart(mandatory.retrySecs !== null);
  const now = useNow(mandatory.liveDeadlineAt !== null || mandatory.retrySecs !== null);
  const liveSeconds = mandatory.liveDeadlineAt === null ? null : secondsUntil(mandatory.liveDeadlineAt, now);
  const retrySeconds =
    mandatory.retrySecs === null || retryStart === null
      ? null
      : Math.max(0, mandatory.retrySecs - Math.floor((now - retryStart) / 1000));

  const forceNow = async () => {
    setForcing(true);
    try {
      onState(await updatesForceNow(ipc));
    } catch (error) {
      toasts.error(toCommandError(error));
    } finally {
      setForcing(false);
    }
  };

  return (
    <section class="qv-card" data-testid="mandatory-screen">
      <h1>{t("agent:updates.mandatory.title")}</h1>
      <p data-testid="mandatory-versions">
        {t("agent:updates.mandatory.body", { current: state.currentVersion, min: mandatory.minVersion })}
      </p>
      {mandatory.latestVersion !== null && (
        <p>{t("agent:updates.mandatory.latest", { version: mandatory.latestVersion })}</p>
      )}
      <p data-testid="mandatory-phase">
        <PhaseLine phase={state.phase} />
      </p>
      {liveSeconds !== null && (
        <p class="qv-notice" data-testid="mandatory-live-deadline" data-seconds={liveSeconds}>
          {liveSeconds > 0
            ? t("agent:updates.mandatory.live_deadline", { time: clockText(liveSeconds) })
            : t("agent:updates.mandatory.live_deadline_due")}
        </p>
      )}
      {retrySeconds !== null && (
        <p class="qv-notice" data-testid="mandatory-retry" data-seconds={retrySeconds}>
          {retrySeconds > 0
            ? t("agent:updates.mandatory.retry", { seconds: retrySeconds })
            : t("agent:updates.mandatory.retry_due")}
        </p>
      )}
      <div class="qv-actions">
        <button
          type="button"
          class="qv-button"
          disabled={forcing || kWorking.has(state.phase.kind)}
          onClick={() => void forceNow()}
          data-testid="mandatory-force-now"
        >
          {t("agent:updates.mandatory.force_now")}
        </button>
      </div>
    </section>
  );
}
