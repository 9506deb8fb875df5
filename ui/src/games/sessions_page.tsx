// ui/src/games/sessions_page.tsx - the "game_sessions" screen: the user's game sessions, newest
// first, page by page, the one running now marked.
import { FormError } from "../shared/form/field";
import { formatDateTime } from "../shared/format_time";
import { useLanguage, useT } from "../shared/i18n_context";
import { useGameSessions } from "./_hooks/use_game_sessions";

export function GameSessionsPage() {
  const t = useT();
  const lang = useLanguage();
  const [state, sessions] = useGameSessions();
  const active = state.last?.active ?? null;
  return (
    <section class="qv-card qv-game-sessions" data-testid="game-sessions-page">
      <h1>{t("agent:shell.nav.game_sessions")}</h1>
      <FormError error={state.error} />
      {active !== null && (
        <p class="qv-notice" role="status" data-testid="game-session-active">
          {t("games:sessions.active", { since: formatDateTime(lang, active.started_at) })}
        </p>
      )}
      {!state.loading && state.error === null && state.items.length === 0 && (
        <p class="qv-muted" data-testid="game-sessions-empty">
          {t("games:sessions.empty")}
        </p>
      )}
      <ul class="qv-list" data-testid="game-sessions-list">
        {state.items.map((item) => (
          <li key={item.game_session_id} data-testid="game-session" data-session={item.game_session_id}>
            <strong>{item.game_name}</strong> · @{item.unique_id} · {formatDateTime(lang, item.started_at)}
            {" · "}
            {item.ended_at === null
              ? t("games:sessions.running")
              : t("games:sessions.minutes", { minutes: Math.round((item.duration_seconds ?? 0) / 60) })}
          </li>
        ))}
      </ul>
      {state.last?.next_cursor != null && (
        <p>
          <button
            type="button"
            class="qv-button qv-button-quiet"
            data-testid="game-sessions-more"
            disabled={state.loading}
            onClick={() => void sessions.more()}
          >
            {t("games:sessions.more")}
          </button>
        </p>
      )}
    </section>
  );
}
