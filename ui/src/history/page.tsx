// ui/src/history/page.tsx - the "history" screen: the user's lives, newest first, page by page;
// each opens in the metrics screen.
import { FormError } from "../shared/form/field";
import { formatDateTime } from "../shared/format_time";
import { useLanguage, useT } from "../shared/i18n_context";
import { useLives } from "./_hooks/use_lives";

export function HistoryPage() {
  const t = useT();
  const lang = useLanguage();
  const [state, lives] = useLives();
  return (
    <section class="qv-card qv-history" data-testid="history-page">
      <h1>{t("agent:shell.nav.history")}</h1>
      <FormError error={state.error} />
      {!state.loading && state.error === null && state.items.length === 0 && (
        <p class="qv-muted" data-testid="history-empty">
          {t("metrics:lives.empty")}
        </p>
      )}
      <ul class="qv-list" data-testid="history-lives">
        {state.items.map((card) => (
          <li key={card.live_id} data-testid="history-live" data-live={card.live_id}>
            <a href={`#/metrics/${encodeURIComponent(card.live_id)}`}>
              <strong>{formatDateTime(lang, card.started_at)}</strong>
            </a>{" "}
            @{card.unique_id} · {t(`metrics:status.${card.status}`)} · {t("metrics:lives.duration", card.duration)} ·{" "}
            {t("metrics:lives.diamonds", { value: card.diamonds })} ·{" "}
            {t("metrics:lives.viewers_peak", { value: card.viewers_peak })}
            {card.observer && <> · {t("metrics:lives.observer")}</>}
            {card.game_names.length > 0 && <> · {card.game_names.join(", ")}</>}
          </li>
        ))}
      </ul>
      {state.last?.next_cursor != null && (
        <button
          type="button"
          class="qv-button qv-button-quiet"
          data-testid="history-more"
          disabled={state.loading}
          onClick={() => void lives.more()}
        >
          {t("metrics:lives.more")}
        </button>
      )}
    </section>
  );
}
