// ui/src/metrics/_components/live_panel.tsx - one live: its totals, its minute curves, how its
// diamonds split across games (as bars) and its gifters, page by page.
import { useMemo } from "preact/hooks";
import { FormError } from "../../shared/form/field";
import { formatDateTime } from "../../shared/format_time";
import { useLanguage, useT } from "../../shared/i18n_context";
import type { LiveGames, MinuteRow } from "../_hooks/ipc";
import type { LoadState } from "../_hooks/load_task";
import type { LiveView, LiveViewState } from "../_hooks/use_live_detail";
import { alignByOffset, MinuteChart } from "./minute_chart";

export function LivePanel({
  state,
  view,
  games: gamesState,
  exportSlot,
}: {
  state: LiveViewState;
  view: LiveView;
  games: LoadState<LiveGames>;
  exportSlot?: preact.ComponentChildren;
}) {
  const t = useT();
  const lang = useLanguage();
  const detail = state.detail.value;
  const rows = state.minutes.value?.minutes ?? null;
  const chart = useMemo(() => {
    if (rows === null) return null;
    const pick = (value: (row: MinuteRow) => number | null) => alignByOffset([rows], value).columns[0];
    return {
      offsets: alignByOffset([rows], () => 0).offsets,
      series: [
        { label: t("metrics:chart.viewers"), values: pick((r) => r.viewers) },
        { label: t("metrics:chart.likes"), values: pick((r) => r.likes) },
        { label: t("metrics:chart.comments"), values: pick((r) => r.comments) },
        { label: t("metrics:chart.diamonds"), values: pick((r) => r.diamonds) },
      ],
    };
  }, [rows, t]);
  const games = gamesState.value;
  return (
    <section class="qv-card qv-live-panel" data-testid="live-panel" data-live={detail?.live_id ?? ""}>
      <FormError error={state.detail.error ?? state.minutes.error} />
      {detail !== null && (
        <header>
          <h2>
            @{detail.unique_id} · {formatDateTime(lang, detail.started_at)}
          </h2>
          <p data-testid="live-totals">
            {t(`metrics:status.${detail.status}`)} · {t("metrics:lives.diamonds", { value: detail.totals.diamonds })} ·{" "}
            {t("metrics:lives.gifts", { value: detail.totals.gifts })} ·{" "}
            {t("metrics:lives.viewers_peak", { value: detail.totals.viewers_peak })} ·{" "}
            {t("metrics:detail.gifters", { value: detail.gifters })}
          </p>
        </header>
      )}
      {chart !== null && (
        <MinuteChart offsets={chart.offsets} series={chart.series} xLabel={t("metrics:chart.minute")} />
      )}
      {exportSlot}
      {games !== null && (
        <div class="qv-game-shares" data-testid="game-shares">
          <h3>{t("metrics:detail.games")}</h3>
          {games.games.map((game) => (
            <div key={game.game_id} class="qv-share">
              <span>{game.name}</span>
              <span class="qv-share-bar" style={{ width: `${Math.round(game.share_of_diamonds * 100)}%` }} />
              <span>{Math.round(game.share_of_diamonds * 100)} %</span>
            </div>
          ))}
          <p class="qv-muted">{t("metrics:detail.unassigned", { value: games.unassigned.diamonds })}</p>
        </div>
      )}
      <h3>{t("metrics:detail.top_gifters")}</h3>
      <FormError error={state.gifters.error} />
      <ol class="qv-list qv-gifters" data-testid="gifters">
        {state.gifters.items.map((row) => (
          <li key={`${row.rank}-${row.viewer_id}`} data-testid="gifter" data-rank={String(row.rank)}>
            <img src={row.avatar_url} alt="" width={32} height={32} loading="lazy" data-testid="gifter-avatar" />
            <strong>{row.nickname}</strong> @{row.unique_id} · {t("metrics:lives.diamonds", { value: row.diamonds })}
          </li>
        ))}
      </ol>
      {state.gifters.last?.next_cursor != null && (
        <button
          type="button"
          class="qv-button qv-button-quiet"
          data-testid="gifters-more"
          disabled={state.gifters.loading}
          onClick={() => void view.gifters.more()}
        >
          {t("metrics:detail.more")}
        </button>
      )}
    </section>
  );
}
