// ui/src/home/_components/local_api_panel.tsx - the local API on the home screen: its port and
// whether it listens (or why not), the games connected to it, the live's counters, and the
// newest events with the actions each game's rules fired.
import { type PillTone, StatusPill } from "../../layout/_components/status_pill";
import { useT } from "../../shared/i18n_context";
import { useFeed } from "../_hooks/use_feed";
import { type LocalApiSnapshot, useSnapshot } from "../_hooks/use_snapshot";

const kCounters = ["diamonds", "gifts", "likes", "comments", "viewers"] as const;

function listenTone(snapshot: LocalApiSnapshot): PillTone {
  if (snapshot.listening) return "ok";
  return snapshot.listen_error === null ? "busy" : "error";
}

function listenLabel(snapshot: LocalApiSnapshot): string {
  if (snapshot.listening) return "listening";
  if (snapshot.listen_error === "port_in_use" || snapshot.listen_error === "listener_failed") {
    return snapshot.listen_error;
  }
  return snapshot.listen_error === null ? "starting" : "listener_failed";
}

function Games({ snapshot }: { snapshot: LocalApiSnapshot }) {
  const t = useT();
  if (snapshot.connected_games.length === 0) {
    return (
      <p class="qv-muted" data-testid="local-api-no-games">
        {t("agent:home.local_api.no_games")}
      </p>
    );
  }
  return (
    <ul class="qv-local-api-games" data-testid="local-api-games">
      {snapshot.connected_games.map((game) => (
        <li key={game.game_id} data-testid="local-api-game" data-game-id={game.game_id}>
          <strong>{game.name}</strong> <span class="qv-muted">{game.platform}</span>{" "}
          <span>{t("agent:home.local_api.websockets", { count: game.ws_connections })}</span>
          {game.polling && <span> · {t("agent:home.local_api.polling")}</span>}
        </li>
      ))}
    </ul>
  );
}

function Counters({ snapshot }: { snapshot: LocalApiSnapshot }) {
  const t = useT();
  const counters = snapshot.counters;
  if (snapshot.live === null || counters === null) {
    return (
      <p class="qv-muted" data-testid="local-api-no-live">
        {t("agent:home.local_api.no_live")}
      </p>
    );
  }
  return (
    <dl class="qv-local-api-counters" data-testid="local-api-counters">
      {kCounters.map((name) => (
        <div key={name} data-counter={name}>
          <dt>{t(`agent:home.local_api.counters.${name}`)}</dt>
          <dd>{counters[name]}</dd>
        </div>
      ))}
    </dl>
  );
}

function Feed() {
  const t = useT();
  const items = useFeed();
  if (items.length === 0) {
    return (
      <p class="qv-muted" data-testid="local-api-no-feed">
        {t("agent:home.local_api.no_feed")}
      </p>
    );
  }
  return (
    <ol class="qv-local-api-feed" data-testid="local-api-feed">
      {items.map((item) => (
        <li key={item.key} data-testid="local-api-feed-item">
          <span class="qv-local-api-type">{item.type}</span> {item.nickname}
          <ul>
            {item.games.map((game) => (
              <li key={game.game_id}>
                {game.game_name}:{" "}
                {game.actions.length === 0
                  ? t("agent:home.local_api.no_actions")
                  : t("agent:home.local_api.actions", { list: game.actions.join(", ") })}
              </li>
            ))}
          </ul>
        </li>
      ))}
    </ol>
  );
}

export function LocalApiPanel() {
  const t = useT();
  const snapshot = useSnapshot().value;
  return (
    <section class="qv-local-api" data-testid="local-api-panel">
      <h2>{t("agent:home.local_api.title")}</h2>
      {snapshot !== null && (
        <>
          <p data-testid="local-api-status" data-listening={String(snapshot.listening)}>
            <span class="qv-muted">{t("agent:home.local_api.port", { port: snapshot.port })}</span>{" "}
            <StatusPill tone={listenTone(snapshot)} label={t(`agent:home.local_api.${listenLabel(snapshot)}`)} />
          </p>
          <h3>{t("agent:home.local_api.games_title", { count: snapshot.connected_count })}</h3>
          <Games snapshot={snapshot} />
          <h3>{t("agent:home.local_api.live_title")}</h3>
          <Counters snapshot={snapshot} />
        </>
      )}
      <h3>{t("agent:home.local_api.feed_title")}</h3>
      <Feed />
    </section>
  );
}
