// ui/src/games/page.tsx - the "games" screen: the catalogue games the user may see, page by page,
// filtered by one of the enabled platforms, each with its play address, kit and editors.
import "../styles/games.css";
import { FormError } from "../shared/form/field";
import { useT } from "../shared/i18n_context";
import { GameCard } from "./_components/game_card";
import { useGamesView } from "./_hooks/use_games_view";

export function GamesPage() {
  const t = useT();
  const { games: state, catalogue: games, kitsState, kits, liveState, live, filters, rulesEditor } = useGamesView();
  return (
    <section class="qv-card qv-games" data-testid="games-page" data-loading={state.loading}>
      <h1>{t("agent:shell.nav.games")}</h1>
      <p class="qv-actions" role="group" aria-label={t("games:list.filter.label")}>
        {filters.map((platform) => (
          <button
            key={platform ?? "all"}
            type="button"
            class="qv-button qv-button-quiet"
            data-testid={`games-filter-${platform ?? "all"}`}
            aria-pressed={state.filter === platform}
            onClick={() => void games.load(platform)}
          >
            {t(platform === null ? "games:list.filter.all" : `games:platforms.${platform}`)}
          </button>
        ))}
      </p>
      <FormError error={state.error ?? kitsState.listError} />
      <FormError error={liveState.error} />
      {!state.loading && state.error === null && state.items.length === 0 && (
        <p class="qv-muted" data-testid="games-empty">
          {t("games:list.empty")}
        </p>
      )}
      <div class="qv-game-grid" data-testid="games-list">
        {state.items.map((game) => (
          <GameCard
            key={game.game_id}
            game={game}
            rulesEditor={rulesEditor}
            kits={kits}
            kitsState={kitsState}
            live={live}
            liveState={liveState}
          />
        ))}
      </div>
      {state.last?.next_cursor != null && (
        <p>
          <button
            type="button"
            class="qv-button qv-button-quiet"
            data-testid="games-more"
            disabled={state.loading}
            onClick={() => void games.more()}
          >
            {t("games:list.more")}
          </button>
        </p>
      )}
    </section>
  );
}
