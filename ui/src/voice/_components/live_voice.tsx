// ui/src/voice/_components/live_voice.tsx - what the reader says now and what it said last, from
// "voice://speaking", with "skip" (which also stops a preview that plays).
import { useState } from "preact/hooks";
import { FormError } from "../../shared/form/field";
import { useT } from "../../shared/i18n_context";
import type { CommandError } from "../../shared/ipc";
import type { SpeakingEvent } from "../_hooks/ipc";
import type { Speaking } from "../_hooks/use_voice";

// A text said from this screen carries the reader's own name for the streamer as its nickname:
// only its kind is shown.
function who(t: (key: string, vars?: Record<string, string | number>) => string, event: SpeakingEvent): string {
  if (event.kind.type === "manual") return t("agent:voice.kind.manual");
  const kind = event.kind.type === "comment" ? "" : ` · ${t(`agent:voice.kind.${event.kind.type}`)}`;
  return `${event.nickname}${kind}`;
}

export function LiveVoice({ speaking, skip }: { speaking: Speaking; skip(): Promise<CommandError | null> }) {
  const t = useT();
  const [error, setError] = useState<CommandError | null>(null);
  const current = speaking.current;
  return (
    <section class="qv-voice-live" data-testid="voice-live" data-speaking={current === null ? "" : String(current.seq)}>
      <h2>{t("agent:voice.live.title")}</h2>
      {current === null ? (
        <p class="qv-muted">{t("agent:voice.live.silent")}</p>
      ) : (
        <p data-testid="voice-speaking-now">
          <strong>{who(t, current)}</strong> {current.text}
          {current.simulated && <span class="qv-muted"> ({t("agent:voice.live.simulated")})</span>}
        </p>
      )}
      <button
        type="button"
        class="qv-button qv-button-quiet"
        data-testid="voice-skip"
        onClick={async () => setError(await skip())}
      >
        {t("agent:voice.live.skip")}
      </button>
      <FormError error={error} />
      {speaking.recent.length > 0 && (
        <ol class="qv-voice-recent" data-testid="voice-recent">
          {speaking.recent.map((event) => (
            <li key={`${event.seq}-${event.phase}`} data-phase={event.phase}>
              <span class="qv-muted">{t(`agent:voice.live.phase_${event.phase}`)}</span>{" "}
              <strong>{who(t, event)}</strong> {event.text}
            </li>
          ))}
        </ol>
      )}
    </section>
  );
}
