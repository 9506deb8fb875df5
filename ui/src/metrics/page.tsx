// ui/src/metrics/page.tsx - the "metrics" screen: the live in progress, the user's lives, one
// live in detail, the totals per game and, where the cloud turned them on, the comparisons of
// picked lives or games and the CSV exports. "#/metrics/<live id>" opens that live.
import { useMemo } from "preact/hooks";
import "../styles/metrics.css";
import { createSelection } from "../metrics-analytics/selection";
import { FormError } from "../shared/form/field";
import { formatDateTime } from "../shared/format_time";
import { useLanguage, useT } from "../shared/i18n_context";
import { useStore } from "../shared/store";
import { GamesPanel } from "./_components/games_panel";
import { LiveComparePicker } from "./_components/live_compare_picker";
import { LiveNowPanel } from "./_components/live_now_panel";
import { LivePanel } from "./_components/live_panel";
import { alignByOffset, MinuteChart } from "./_components/minute_chart";
import type { ExportRequest } from "./_hooks/ipc";
import { useCompareLives } from "./_hooks/use_compare_lives";
import { useCsvExport } from "./_hooks/use_csv_export";
import { useLiveDetail } from "./_hooks/use_live_detail";
import { useLiveGames } from "./_hooks/use_live_games";
import { useMetricsFlags } from "./_hooks/use_metrics_flags";
import { useMetricsLives } from "./_hooks/use_metrics_lives";
import { useMetricsNav } from "./_hooks/use_metrics_nav";

const kLiveDatasets = ["summary", "minutes", "top_gifters", "games"] as const;
const kUserDatasets = ["lives", "games"] as const;

function ExportButtons({
  requests,
  busy,
  run,
}: {
  requests: ExportRequest[];
  busy: boolean;
  run: (r: ExportRequest) => Promise<void>;
}) {
  const t = useT();
  return (
    <p class="qv-export" data-testid="export-buttons">
      {requests.map((request) => (
        <button
          key={`${request.scope}-${request.dataset}`}
          type="button"
          class="qv-button qv-button-quiet"
          data-testid={`export-${request.scope}-${request.dataset}`}
          disabled={busy}
          onClick={() => void run(request)}
        >
          {t(`metrics:export.dataset.${request.dataset}`)}
        </button>
      ))}
    </p>
  );
}

export function MetricsPage() {
  const t = useT();
  const lang = useLanguage();
  const flags = useMetricsFlags();
  const [lives, livesList] = useMetricsLives();
  const [shown, setChosen] = useMetricsNav(lives.items[0]?.live_id ?? null);
  const [live, liveView] = useLiveDetail(shown);
  const liveGames = useLiveGames(shown);
  const selection = useMemo(() => createSelection(), []);
  const picked = useStore(selection.picked);
  const [comparison, compare] = useCompareLives();
  const [exporting, runExport] = useCsvExport();

  const compareChart = useMemo(() => {
    const items = comparison.value?.items ?? [];
    const aligned = alignByOffset(
      items.map((item) => item.minutes ?? []),
      (row) => row.viewers,
    );
    return {
      offsets: aligned.offsets,
      series: items.map((item, index) => ({
        label: formatDateTime(lang, item.started_at),
        values: aligned.columns[index],
      })),
    };
  }, [comparison.value, lang]);

  return (
    <div class="qv-metrics" data-testid="metrics-page">
      <h1>{t("agent:shell.nav.metrics")}</h1>
      <LiveNowPanel />
      <FormError error={lives.error} />
      {flags.csv_export && (
        <ExportButtons
          requests={kUserDatasets.map((dataset) => ({ scope: "user", dataset }))}
          busy={exporting}
          run={runExport}
        />
      )}
      <ul class="qv-list qv-lives" data-testid="metrics-lives">
        {lives.items.map((card) => (
          <li
            key={card.live_id}
            data-testid="metrics-live"
            data-live={card.live_id}
            data-selected={String(card.live_id === shown)}
          >
            {flags.compare && (
              <input
                type="checkbox"
                data-testid="compare-pick"
                checked={picked.includes(card.live_id)}
                onChange={() => selection.toggle(card.live_id)}
                aria-label={t("metrics:compare.pick")}
              />
            )}
            <button type="button" class="qv-link" onClick={() => setChosen(card.live_id)}>
              {formatDateTime(lang, card.started_at)} · {t("metrics:lives.duration", card.duration)} ·{" "}
              {t("metrics:lives.diamonds", { value: card.diamonds })}
            </button>
          </li>
        ))}
      </ul>
      {lives.last?.next_cursor != null && (
        <button
          type="button"
          class="qv-button qv-button-quiet"
          data-testid="metrics-lives-more"
          onClick={() => void livesList.more()}
        >
          {t("metrics:lives.more")}
        </button>
      )}
      {flags.compare && (
        <section class="qv-card qv-compare" data-testid="compare">
          <h2>{t("metrics:compare.title")}</h2>
          <LiveComparePicker picked={picked} onCompare={() => compare(picked)} onClear={() => selection.clear()} />
          <FormError error={comparison.error} />
          {comparison.value !== null && (
            <>
              <MinuteChart
                offsets={compareChart.offsets}
                series={compareChart.series}
                xLabel={t("metrics:chart.minute")}
              />
              <table class="qv-table" data-testid="compare-table">
                <tbody>
                  {comparison.value.items.map((item) => (
                    <tr key={item.live_id} data-testid="compare-row">
                      <td>{formatDateTime(lang, item.started_at)}</td>
                      <td>{t("metrics:lives.diamonds", { value: item.totals.diamonds })}</td>
                      <td>{t("metrics:lives.viewers_peak", { value: item.totals.viewers_peak })}</td>
                      <td>
                        {item.diamonds_per_hour === null
                          ? "—"
                          : t("metrics:compare.per_hour", { value: Math.round(item.diamonds_per_hour) })}
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </>
          )}
        </section>
      )}
      {shown !== null && (
        <LivePanel
          state={live}
          view={liveView}
          games={liveGames}
          exportSlot={
            flags.csv_export ? (
              <ExportButtons
                requests={kLiveDatasets.map((dataset) => ({ scope: "live", dataset, live_id: shown }))}
                busy={exporting}
                run={runExport}
              />
            ) : undefined
          }
        />
      )}
      <GamesPanel compare={flags.compare} />
    </div>
  );
}
