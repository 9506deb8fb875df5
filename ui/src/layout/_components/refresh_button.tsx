// ui/src/layout/_components/refresh_button.tsx - asks the agent to fetch its state from the cloud
// now (`state_refresh`); it counts down while the cloud asks it to wait.
import { useState } from "preact/hooks";
import type { RefreshOutcome } from "../../app/models";
import { useServices } from "../../app/services_context";
import { useT } from "../../shared/i18n_context";
import { toCommandError } from "../../shared/ipc";
import { useNow } from "../../shared/use_now";
import { useServerState } from "../_hooks/use_server_state";

// The toast of each outcome; a wait is shown on the button instead.
export function outcomeToastKey(outcome: RefreshOutcome | null): string | null {
  switch (outcome) {
    case "updated":
      return "agent:shell.refresh.done";
    case "unchanged":
      return "agent:shell.refresh.up_to_date";
    case "offline":
      return "common:toast.offline";
    case "failed":
      return "errors:COMMON_INTERNAL";
    default:
      return null;
  }
}

export function cooldownSeconds(cooldown_until_ms: number, now_ms: number): number {
  return Math.max(0, Math.ceil((cooldown_until_ms - now_ms) / 1000));
}

export function RefreshButton() {
  const t = useT();
  const { serverState, toasts } = useServices();
  const status = useServerState().value;
  const [busy, setBusy] = useState(false);
  const now = useNow(status !== null && status.cooldown_until_ms > Date.now());
  const seconds = status === null ? 0 : cooldownSeconds(status.cooldown_until_ms, now);
  const refresh = async () => {
    setBusy(true);
    try {
      const key = outcomeToastKey((await serverState.refresh()).outcome);
      if (key !== null) {
        toasts.push(
          key === "agent:shell.refresh.done" || key === "agent:shell.refresh.up_to_date" ? "success" : "error",
          key,
        );
      }
    } catch (raw) {
      toasts.error(toCommandError(raw));
    } finally {
      setBusy(false);
    }
  };
  const label = busy
    ? t("agent:shell.refresh.busy")
    : seconds > 0
      ? t("agent:shell.refresh.cooldown", { seconds })
      : t("agent:shell.refresh.idle");
  return (
    <button
      type="button"
      class="qv-button qv-button-quiet"
      data-testid="refresh-button"
      disabled={busy || seconds > 0}
      onClick={() => void refresh()}
    >
      {label}
    </button>
  );
}
