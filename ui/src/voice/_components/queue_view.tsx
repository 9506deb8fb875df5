// ui/src/voice/_components/queue_view.tsx - the reader's queue from "voice://queue": how many wait,
// the first of them, the counters, and emptying it.
import { useState } from "preact/hooks";
import { FormError } from "../../shared/form/field";
import { useT } from "../../shared/i18n_context";
import type { CommandError } from "../../shared/ipc";
import type { QueueSnapshot } from "../_hooks/ipc";

export function QueueView({ queue, clear }: { queue: QueueSnapshot | null; clear(): Promise<CommandError | null> }) {
  const t = useT();
  const [error, setError] = useState<CommandError | null>(null);
  const len = queue?.len ?? 0;
  return (
    <section class="qv-voice-queue" data-testid="voice-queue" data-len={len}>
      <h2>{t("agent:voice.queue.title")}</h2>
      <p class="qv-muted">
        {t("agent:voice.queue.summary", { len, spoken: queue?.spoken ?? 0, received: queue?.received ?? 0 })}
      </p>
      {queue !== null && queue.pending.length > 0 && (
        <ol class="qv-voice-pending">
          {queue.pending.map((item) => (
            <li key={item.seq} data-seq={item.seq}>
              <strong>{item.nickname}</strong> {item.text}
            </li>
          ))}
        </ol>
      )}
      {queue !== null && queue.len > queue.pending.length && (
        <p class="qv-muted">{t("agent:voice.queue.more", { count: queue.len - queue.pending.length })}</p>
      )}
      <button
        type="button"
        class="qv-button qv-button-quiet"
        data-testid="voice-queue-clear"
        disabled={len === 0}
        onClick={async () => setError(await clear())}
      >
        {t("agent:voice.queue.clear")}
      </button>
      <FormError error={error} />
    </section>
  );
}
