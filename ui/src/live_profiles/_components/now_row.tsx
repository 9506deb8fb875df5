// ui/src/live_profiles/_components/now_row.tsx - one run of the activity list: the rule, the viewer
// and what set it off, its state and why, each action's state and the text of its failure, and
// "cancel" while it is still to finish.
import { useState } from "preact/hooks";
import { errorCodeKey } from "../../shared/error_text";
import { useT } from "../../shared/i18n_context";
import type { CommandError } from "../../shared/ipc";
import { type ActivityEntry, isOpen } from "../_hooks/ipc";

export interface NowRowProps {
  entry: ActivityEntry;
  cancelRun(runId: number): Promise<CommandError | null>;
  failed(error: CommandError): void;
}

// Why a run or an action did not happen, as the orchestrator names it.
const kSkipReasons = [
  "not_armed",
  "input_disabled",
  "rate_limit",
  "queue_full",
  "stale",
  "target",
  "permission",
  "elevated",
  "flushed",
  "stopped",
  "disarmed",
  "profile_changed",
  "cooldown",
  "user_cooldown",
  "global_cooldown",
  "cancelled",
  "cancelled_by_user",
];

export function NowRow({ entry, cancelRun, failed }: NowRowProps) {
  const t = useT();
  const [busy, setBusy] = useState(false);
  const cancel = async () => {
    setBusy(true);
    const error = await cancelRun(entry.run_id);
    setBusy(false);
    if (error !== null) failed(error);
  };
  const trigger = entry.trigger.label === "" ? entry.trigger.kind : entry.trigger.label;
  return (
    <li class="qv-lp-now-row" data-testid="lp-now-row" data-run-id={entry.run_id} data-status={entry.status}>
      <div class="qv-lp-now-head">
        <strong>{entry.rule_name === "" ? entry.rule_id : entry.rule_name}</strong>
        {entry.test && <span class="qv-pill">{t("agent:live_profiles.now.test")}</span>}
        <span class="qv-muted" data-testid="lp-now-status">
          {t(`agent:live_profiles.now.state.${entry.status}`)}
        </span>
      </div>
      <p class="qv-muted">
        {entry.nickname === "" ? trigger : t("agent:live_profiles.now.by", { nickname: entry.nickname, trigger })}
        {entry.reason !== null && kSkipReasons.includes(entry.reason) && (
          <> · {t(`agent:live_profiles.now.reason.${entry.reason}`)}</>
        )}
      </p>
      {entry.actions.length > 0 && (
        <ol class="qv-lp-now-actions">
          {entry.actions.map((action, index) => (
            <li key={index} data-status={action.status}>
              {action.label === "" ? action.kind : action.label}
              {" · "}
              {t(`agent:live_profiles.now.state.${action.status}`)}
              {action.code !== null && (
                <span class="qv-muted" data-code={action.code}>
                  {" "}
                  ({t(errorCodeKey(action.code))})
                </span>
              )}
            </li>
          ))}
        </ol>
      )}
      {isOpen(entry) && (
        <button
          type="button"
          class="qv-button qv-button-quiet"
          data-testid="lp-now-cancel"
          disabled={busy}
          onClick={() => void cancel()}
        >
          {t("agent:live_profiles.now.cancel")}
        </button>
      )}
    </li>
  );
}
