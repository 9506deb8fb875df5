// ui/src/roblox/page.tsx - the "roblox" screen: the bridge as the agent runs it (its live, whether
// the cloud confirmed it, each game's upload state, last answer and mailbox), then the cloud's
// mailbox of every game: its Roblox server and who chose it, the events and kilobytes still
// pending, the last acknowledgement, the event types the game asks for, and the local upload's
// state beside it. A view the agent could not refresh for a minute shows the stale banner with
// the time of its last good data; "refresh" asks for the mailboxes at once.
import "../styles/roblox.css";
import { useState } from "preact/hooks";
import {
  type BridgeStatus,
  type GameView,
  type LocalState,
  readBridgeStatus,
  readBridgeView,
  useRobloxBridge,
} from "../games/_hooks/use_roblox_bridge";
import { type PillTone, StatusPill } from "../layout/_components/status_pill";
import { FormError } from "../shared/form/field";
import { formatDateTime } from "../shared/format_time";
import type { CommandError } from "../shared/ipc";
import { type T, useLanguage, useT } from "../shared/i18n_context";

const kTones: Record<LocalState, PillTone> = { active: "ok", paused_inactive: "warn", paused_forbidden: "error" };
const kKnownChoices = ["private_server_owner", "first_joined"];

// Kilobytes with one decimal, as the pending line shows them.
export function kilobytes(bytes: number): string {
  return (Math.round(bytes / 102.4) / 10).toFixed(1);
}

function StatusPanel({ status, t }: { status: BridgeStatus; t: T }) {
  return (
    <div data-testid="roblox-status" data-enabled={String(status.enabled)} data-confirmed={String(status.liveConfirmed)}>
      <p data-testid="roblox-live">
        {status.liveId === null ? t("agent:roblox.bridge.live.none") : t("agent:roblox.bridge.live.current", { live: status.liveId })}
        {status.liveId !== null && (
          <span class="qv-muted">
            {" · "}
            {t(status.liveConfirmed ? "agent:roblox.bridge.live.confirmed" : "agent:roblox.bridge.live.unconfirmed")}
          </span>
        )}
      </p>
      {!status.enabled && (
        <p class="qv-muted" data-testid="roblox-disabled">
          {t("agent:roblox.bridge.disabled")}
        </p>
      )}
      {status.games.length > 0 && (
        <ul class="qv-roblox-status-games">
          {status.games.map((game) => (
            <li class="qv-roblox-status-game" key={game.gameId} data-testid="roblox-status-game" data-game-id={game.gameId} data-state={game.state}>
              <p>
                <StatusPill tone={kTones[game.state]} label={t(`agent:roblox.bridge.local_state.${game.state}`)} />{" "}
                <code>{game.gameId}</code>
              </p>
              {game.lastCode !== "" && <p class="qv-muted">{t("agent:roblox.bridge.last_code", { code: game.lastCode })}</p>}
              {game.mailbox !== null && (
                <p class="qv-muted" data-testid="roblox-status-mailbox">
                  {t.count("agent:roblox.bridge.pending", game.mailbox.pendingEvents, { kb: kilobytes(game.mailbox.pendingBytes) })}
                </p>
              )}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function MailboxCard({ game, t, lang }: { game: GameView; t: T; lang: string }) {
  const session = game.session;
  const reason = session === null ? "" : kKnownChoices.includes(session.selectedBy) ? t(`agent:roblox.bridge.selected_by.${session.selectedBy}`) : session.selectedBy;
  return (
    <li
      class="qv-roblox-game"
      data-testid="roblox-game"
      data-game-id={game.gameId}
      data-active={String(game.active)}
      data-local-state={game.localState ?? ""}
    >
      <h3>{game.gameName}</h3>
      <p data-testid="roblox-game-session">
        {game.active && session !== null
          ? t("agent:roblox.bridge.session.active")
          : game.endedAt !== null
            ? t("agent:roblox.bridge.session.ended", { time: formatDateTime(lang, game.endedAt) })
            : t("agent:roblox.bridge.session.none")}
      </p>
      {session !== null && (
        <>
          <p class="qv-muted" data-testid="roblox-game-server">
            {t("agent:roblox.bridge.server", { user: session.robloxUserId, reason })}
          </p>
          <p class="qv-muted">{t("agent:roblox.bridge.last_poll", { time: formatDateTime(lang, session.lastPollAt) })}</p>
        </>
      )}
      <p data-testid="roblox-game-pending" data-events={game.pendingEvents}>
        {t.count("agent:roblox.bridge.pending", game.pendingEvents, { kb: kilobytes(game.pendingBytes) })}
      </p>
      <p class="qv-muted" data-testid="roblox-game-ack">
        {game.ackAtMs === null
          ? t("agent:roblox.bridge.never_acked")
          : t("agent:roblox.bridge.last_ack", { time: formatDateTime(lang, game.ackAtMs) })}
      </p>
      {game.types.length > 0 && (
        <p class="qv-muted">{t("agent:roblox.bridge.types", { types: game.types.join(", ") })}</p>
      )}
      {game.localState !== null && (
        <p data-testid="roblox-game-local">
          <StatusPill tone={kTones[game.localState]} label={t(`agent:roblox.bridge.local_state.${game.localState}`)} />
          {game.lastCode !== null && <span class="qv-muted"> {t("agent:roblox.bridge.last_code", { code: game.lastCode })}</span>}
        </p>
      )}
    </li>
  );
}

export function RobloxPage() {
  const t = useT();
  const lang = useLanguage();
  const [statusState, viewState, bridge] = useRobloxBridge();
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<CommandError | null>(null);
  const status = statusState.value ?? readBridgeStatus(null);
  const view = viewState.value ?? readBridgeView(null);

  const refresh = async () => {
    setBusy(true);
    setFailure(await bridge.refresh());
    setBusy(false);
  };

  return (
    <section class="qv-card qv-roblox" data-testid="roblox-page">
      <div class="qv-roblox-head">
        <h1>{t("agent:roblox.bridge.title")}</h1>
        <button type="button" class="qv-button" data-testid="roblox-refresh" disabled={busy} onClick={() => void refresh()}>
          {t("agent:roblox.bridge.refresh")}
        </button>
      </div>
      <FormError error={failure ?? statusState.error ?? viewState.error} />
      {view.stale && (
        <p class="qv-notice" role="status" data-testid="roblox-stale" data-error={view.lastError ?? ""}>
          {t("agent:roblox.bridge.stale")}
          {view.fetchedAtMs !== null && (
            <span> · {t("agent:roblox.bridge.stale_since", { time: formatDateTime(lang, view.fetchedAtMs) })}</span>
          )}
        </p>
      )}
      <StatusPanel status={status} t={t} />
      {view.games.length === 0 ? (
        <div data-testid="roblox-empty">
          <h2>{t("agent:roblox.bridge.empty.title")}</h2>
          <p class="qv-muted">{t("agent:roblox.bridge.empty.description")}</p>
        </div>
      ) : (
        <ul class="qv-roblox-games" data-testid="roblox-games">
          {view.games.map((game) => (
            <MailboxCard key={game.gameId} game={game} t={t} lang={lang} />
          ))}
        </ul>
      )}
    </section>
  );
}
