// ui/src/metrics/_components/games_panel.tsx - the user's totals per game and, where the cloud
// turned comparisons on, the comparison of picked games with an observer filter.
import { useMemo, useState } from "preact/hooks";
import { canCompare, createSelection } from "../../metrics-analytics/selection";
import { FormError } from "../../shared/form/field";
import { useT } from "../../shared/i18n_context";
import { useStore } from "../../shared/store";
import type { ObserverFilter } from "../_hooks/ipc";
import { useAnalyticsView } from "../_hooks/use_analytics_view";
import { useCompareGames } from "../_hooks/use_compare_games";

const kObserverFilters: ObserverFilter[] = ["all", "only", "exclude"];

const perHour = (value: number | null) => (value === null ? "—" : String(Math.round(value)));

export function GamesPanel({ compare }: { compare: boolean }) {
  const t = useT();
  const totals = useAnalyticsView();
  const selection = useMemo(() => createSelection(), []);
  const picked = useStore(selection.picked);
  const [observer, setObserver] = useState<ObserverFilter>("all");
  const [comparison, run] = useCompareGames();
  return (
    <section class="qv-card qv-games-totals" data-testid="games-totals">
      <h2>{t("metrics:games.title")}</h2>
      <FormError error={totals.error} />
      <table class="qv-table">
        <tbody>
          {(totals.value?.items ?? []).map((game) => (
            <tr key={game.game_id} data-testid="games-total" data-game={game.game_id}>
              {compare && (
                <td>
                  <input
                    type="checkbox"
                    data-testid="compare-game-pick"
                    aria-label={t("metrics:compare.pick")}
                    checked={picked.includes(game.game_id)}
                    onChange={() => selection.toggle(game.game_id)}
                  />
                </td>
              )}
              <td>{game.name}</td>
              <td>{t("metrics:games.lives", { value: game.lives })}</td>
              <td>{t("metrics:lives.diamonds", { value: game.diamonds })}</td>
              <td>{t("metrics:games.per_hour", { value: perHour(game.diamonds_per_hour) })}</td>
            </tr>
          ))}
        </tbody>
      </table>
      {compare && (
        <p class="qv-compare-picker">
          <select
            data-testid="compare-games-observer"
            aria-label={t("metrics:games.observer")}
            value={observer}
            onChange={(event) => setObserver((event.target as HTMLSelectElement).value as ObserverFilter)}
          >
            {kObserverFilters.map((filter) => (
              <option key={filter} value={filter}>
                {t(`metrics:games.observer_${filter}`)}
              </option>
            ))}
          </select>{" "}
          <button
            type="button"
            class="qv-button"
            data-testid="compare-games-run"
            disabled={!canCompare(picked)}
            onClick={() => run(picked, observer)}
          >
            {t("metrics:compare.run")}
          </button>
        </p>
      )}
      <FormError error={comparison.error} />
      {comparison.value !== null && (
        <table class="qv-table" data-testid="compare-games-table">
          <tbody>
            {comparison.value.items.map((game) => (
              <tr key={game.game_id} data-testid="compare-game-row">
                <td>{game.name}</td>
                <td>{t("metrics:games.lives", { value: game.lives })}</td>
                <td>{t("metrics:lives.diamonds", { value: game.diamonds })}</td>
                <td>{t("metrics:games.per_hour", { value: perHour(game.diamonds_per_hour) })}</td>
                <td>{t("metrics:games.events_per_hour", { value: perHour(game.events_per_hour) })}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </section>
  );
}
