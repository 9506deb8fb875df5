// ui/src/metrics/_components/live_now_panel.tsx - the live in progress and its counters so far.
import { formatDateTime } from "../../shared/format_time";
import { useLanguage, useT } from "../../shared/i18n_context";
import { useLiveNow } from "../_hooks/use_live_now";

export function LiveNowPanel() {
  const t = useT();
  const lang = useLanguage();
  const now = useLiveNow();
  const value = now.value;
  if (value === null) return null;
  return (
    <section class="qv-card qv-live-now" data-testid="live-now" data-active={String(value.active)}>
      <h2>{t("metrics:now.title")}</h2>
      {!value.active || value.live === null ? (
        <p class="qv-muted">{t("metrics:now.idle")}</p>
      ) : (
        <p>
          {t("metrics:now.live", { since: formatDateTime(lang, value.live.started_at) })}
          {value.counters !== null && (
            <span data-testid="live-now-counters">
              {" · "}
              {t("metrics:lives.diamonds", { value: value.counters.diamonds })} ·{" "}
              {t("metrics:lives.gifts", { value: value.counters.gifts })} ·{" "}
              {t("metrics:now.viewers", { value: value.counters.viewers })}
            </span>
          )}
          {value.stale && <span class="qv-muted"> · {t("metrics:now.stale")}</span>}
        </p>
      )}
    </section>
  );
}
