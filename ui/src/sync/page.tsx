// ui/src/sync/page.tsx - the "sync" screen: how much of the recorded lives still waits for upload,
// when the next attempt and the next seal are due, whether uploads wait for a new sign-in, the
// batch list, and "retry now".
import "../styles/sync.css";
import { useState } from "preact/hooks";
import type { CommandError } from "../shared/ipc";
import { FormError } from "../shared/form/field";
import { useT } from "../shared/i18n_context";
import { useNow } from "../shared/use_now";
import { BatchList } from "./_components/batch_list";
import { readSyncStatus, useSyncStatus } from "./_hooks/use_sync_status";

// Whole seconds from `now_ms` until `at_ms` (never negative).
export function secondsUntil(at_ms: number, now_ms: number): number {
  return Math.max(0, Math.ceil((at_ms - now_ms) / 1000));
}

export function SyncPage() {
  const t = useT();
  const [state, queue] = useSyncStatus();
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<CommandError | null>(null);
  const status = state.value ?? readSyncStatus(null);
  const now = useNow(status.nextAttemptAt !== null || status.nextSealAt !== null);

  const retry = async () => {
    setBusy(true);
    setFailure(await queue.retryNow());
    setBusy(false);
  };

  return (
    <section class="qv-card qv-sync" data-testid="sync-page" data-pending={status.pendingBatches}>
      <h1>{t("agent:shell.nav.sync")}</h1>
      <FormError error={failure ?? state.error} />
      {status.pausedForSession && (
        <p class="qv-notice" role="status" data-testid="sync-paused">
          {t("agent:sync.paused")}
        </p>
      )}
      <dl class="qv-sync-summary" data-testid="sync-summary">
        <dt>{t("agent:sync.pending_events")}</dt>
        <dd data-testid="sync-pending-events">{status.pendingEvents}</dd>
        <dt>{t("agent:sync.pending_batches")}</dt>
        <dd data-testid="sync-pending-batches">{status.pendingBatches}</dd>
        <dt>{t("agent:sync.retries")}</dt>
        <dd data-testid="sync-retries">{status.retries}</dd>
        <dt>{t("agent:sync.rejected")}</dt>
        <dd data-testid="sync-rejected">{status.rejected}</dd>
        <dt>{t("agent:sync.next_attempt")}</dt>
        <dd data-testid="sync-next-attempt">
          {status.nextAttemptAt === null
            ? t("agent:sync.none")
            : t("agent:sync.in_seconds", { seconds: secondsUntil(status.nextAttemptAt, now) })}
        </dd>
        <dt>{t("agent:sync.next_seal")}</dt>
        <dd data-testid="sync-next-seal">
          {status.nextSealAt === null
            ? t("agent:sync.none")
            : t("agent:sync.in_seconds", { seconds: secondsUntil(status.nextSealAt, now) })}
        </dd>
      </dl>
      <p>
        <button
          type="button"
          class="qv-button"
          data-testid="sync-retry"
          disabled={busy || status.pendingBatches === 0}
          onClick={() => void retry()}
        >
          {t("agent:sync.retry_now")}
        </button>
      </p>
      <h2>{t("agent:sync.batches")}</h2>
      <BatchList batches={status.batches} />
    </section>
  );
}
