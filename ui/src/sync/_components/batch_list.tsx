// ui/src/sync/_components/batch_list.tsx - the queued, rejected and last confirmed batches, newest
// first: when each was sealed, its state, rows, size and attempts, the text of its last error and,
// for a rejected one, the server's reason and the document path it points at.
import { type PillTone, StatusPill } from "../../layout/_components/status_pill";
import { errorCodeKey } from "../../shared/error_text";
import { formatDateTime } from "../../shared/format_time";
import { useLanguage, useT } from "../../shared/i18n_context";
import type { BatchStatus, SyncBatch } from "../_hooks/use_sync_status";

const kTones: Record<BatchStatus, PillTone> = { pending: "busy", confirmed: "ok", rejected: "error" };

function Batch({ batch }: { batch: SyncBatch }) {
  const t = useT();
  const lang = useLanguage();
  return (
    <li class="qv-sync-batch" data-testid="sync-batch" data-batch-id={batch.batchId} data-status={batch.status}>
      <p class="qv-capture-line">
        <StatusPill tone={kTones[batch.status]} label={t(`agent:sync.status.${batch.status}`)} />
        <span data-testid="sync-batch-created">
          {t("agent:sync.batch.created", { at: formatDateTime(lang, batch.createdAt) })}
        </span>
        {batch.final && <span class="qv-muted">{t("agent:sync.batch.final")}</span>}
      </p>
      <p class="qv-muted" data-testid="sync-batch-facts">
        {t("agent:sync.batch.facts", { rows: batch.rows, bytes: batch.sizeBytes, attempts: batch.attempts })}
      </p>
      {batch.lastError !== null && (
        <p class="qv-muted" data-testid="sync-batch-error" data-code={batch.lastError}>
          {t("agent:sync.batch.last_error", { error: t(errorCodeKey(batch.lastError)) })}
        </p>
      )}
      {batch.status === "rejected" && batch.rejectReason !== null && (
        <p class="qv-notice" data-testid="sync-batch-reason" data-reason={batch.rejectReason}>
          {batch.rejectPath === null
            ? t("agent:sync.batch.rejected", { reason: batch.rejectReason })
            : t("agent:sync.batch.rejected_at", { reason: batch.rejectReason, path: batch.rejectPath })}
        </p>
      )}
    </li>
  );
}

export function BatchList({ batches }: { batches: SyncBatch[] }) {
  const t = useT();
  if (batches.length === 0) {
    return (
      <p class="qv-muted" data-testid="sync-empty">
        {t("agent:sync.empty")}
      </p>
    );
  }
  return (
    <ul class="qv-sync-batches" data-testid="sync-batches">
      {batches.map((batch) => (
        <Batch key={batch.batchId} batch={batch} />
      ))}
    </ul>
  );
}
