// ui/src/capture/_components/status_banner.tsx - where the capture session stands: its state and
// mode, the open live, the TikTok account in Chrome, reconnection attempts, why it ended, whether
// observer mode is allowed, and the live's counters. An end the catalogue has no text for shows
// the generic one, never the agent's own words.
import { type PillTone, StatusPill } from "../../layout/_components/status_pill";
import { errorCodeKey } from "../../shared/error_text";
import { useT } from "../../shared/i18n_context";
import {
  type CaptureState,
  type CaptureStatusView,
  captureTextKey,
  isRunning,
  kCounterKeys,
  kZeroCounters,
} from "../_hooks/use_capture_status";

function stateTone(state: CaptureState): PillTone {
  if (state === "streaming") return "ok";
  if (state === "ended") return "error";
  if (state === "idle") return "neutral";
  if (state === "needs_login" || state === "paused" || state === "reconnecting") return "warn";
  return "busy";
}

export function StatusBanner({ status }: { status: CaptureStatusView }) {
  const t = useT();
  const endKey = status.lastError === null ? null : captureTextKey(status.lastError);
  // A new capture counts from zero: the counters of the previous live stay until this one opens.
  const counters = isRunning(status.state) && status.live === null ? kZeroCounters : status.counters;
  return (
    <section
      class="qv-capture-banner"
      aria-label={t("agent:capture.title")}
      data-testid="capture-status"
      data-state={status.state}
    >
      <p class="qv-capture-line">
        <StatusPill tone={stateTone(status.state)} label={t(`agent:capture.state.${status.state}`)} />
        {isRunning(status.state) && (
          <span data-testid="capture-mode">
            {t(status.observer ? "agent:capture.mode_observer" : "agent:capture.mode_own")}
          </span>
        )}
        {status.live !== null && (
          <span data-testid="capture-live">{t("agent:capture.live_on", { uniqueId: status.live.uniqueId })}</span>
        )}
      </p>
      {status.account !== null && (
        <p class="qv-muted" data-testid="capture-account">
          {t("agent:capture.account", { uniqueId: status.account.uniqueId })}
        </p>
      )}
      {(status.state === "reconnecting" || status.reconnectAttempt > 0) && (
        <p class="qv-notice" data-testid="capture-reconnect">
          {t("agent:capture.reconnect", { attempt: status.reconnectAttempt, max: status.maxReconnects })}
        </p>
      )}
      {status.lastError !== null && !isRunning(status.state) && (
        <p class="qv-notice" data-testid="capture-end-reason" data-reason={status.lastError}>
          {t(endKey ?? errorCodeKey(status.lastError))}
        </p>
      )}
      {status.noSessionWarning && isRunning(status.state) && (
        <p class="qv-notice" data-testid="capture-no-session">
          {t("agent:capture.no_session_warning")}
        </p>
      )}
      <p class="qv-muted" data-testid="capture-observer-allowed" data-allowed={String(status.observerAllowed)}>
        {t(status.observerAllowed ? "agent:capture.observer_allowed" : "agent:capture.observer_not_allowed")}
      </p>
      <dl class="qv-capture-counters" aria-label={t("agent:capture.counters.label")} data-testid="capture-counters">
        {kCounterKeys.map((key) => (
          <div key={key} data-counter={key}>
            <dt>{t(`agent:capture.counters.${key}`)}</dt>
            <dd>{counters[key]}</dd>
          </div>
        ))}
      </dl>
    </section>
  );
}
