// ui/src/live_profiles/_components/now_panel.tsx - the recent runs, newest as the agent orders them,
// and "clear queue" while any is still to finish.
import { useState } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { FormError } from "../../shared/form/field";
import { useT } from "../../shared/i18n_context";
import type { CommandError } from "../../shared/ipc";
import type { ResourceState } from "../../shared/resource";
import { type ActivityEntry, isOpen } from "../_hooks/ipc";
import { NowRow } from "./now_row";

export interface NowPanelProps {
  activity: ResourceState<ActivityEntry[]>;
  clearQueue(): Promise<CommandError | null>;
  cancelRun(runId: number): Promise<CommandError | null>;
}

export function NowPanel({ activity, clearQueue, cancelRun }: NowPanelProps) {
  const t = useT();
  const { toasts } = useServices();
  const [busy, setBusy] = useState(false);
  const entries = activity.value ?? [];
  const clear = async () => {
    setBusy(true);
    const error = await clearQueue();
    setBusy(false);
    if (error !== null) toasts.error(error);
  };
  return (
    <section class="qv-lp-now" data-testid="lp-now">
      <h2>{t("agent:live_profiles.now.title")}</h2>
      <FormError error={activity.error} />
      {activity.value !== null && entries.length === 0 && (
        <p class="qv-muted" data-testid="lp-now-empty">
          {t("agent:live_profiles.now.empty")}
        </p>
      )}
      <ul class="qv-lp-now-list">
        {entries.map((entry) => (
          <NowRow key={entry.run_id} entry={entry} cancelRun={cancelRun} failed={(error) => toasts.error(error)} />
        ))}
      </ul>
      {entries.some(isOpen) && (
        <button
          type="button"
          class="qv-button qv-button-quiet"
          data-testid="lp-clear-queue"
          disabled={busy}
          onClick={() => void clear()}
        >
          {t("agent:live_profiles.now.clear")}
        </button>
      )}
    </section>
  );
}
