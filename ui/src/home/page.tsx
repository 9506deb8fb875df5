// ui/src/home/page.tsx - the home screen: who is signed in, the account's state as the cloud sees
// it, the agent's channel to the cloud, the local API for games, and where to go next.
import { type PillTone, StatusPill } from "../layout/_components/status_pill";
import { useSession } from "../layout/_hooks/use_session";
import { FormError } from "../shared/form/field";
import { useT } from "../shared/i18n_context";
import { routeHash } from "../shared/routes";
import { useNow } from "../shared/use_now";
import { LocalApiPanel } from "./_components/local_api_panel";
import { type ChannelState, isConnected, useControl } from "./_hooks/use_control";
import { useFirstSteps } from "./_hooks/use_first_steps";
import { useOverview } from "./_hooks/use_overview";

function channelTone(status: ChannelState): PillTone {
  if (isConnected(status)) return "ok";
  if (status === "connecting") return "busy";
  return "error";
}

// The channel's state and, while offline, the countdown to the next attempt.
function ChannelLine() {
  const t = useT();
  const control = useControl().value;
  const now = useNow(control?.retryAtMs != null);
  if (control === null) {
    return null;
  }
  const seconds = control.retryAtMs === null ? null : Math.max(0, Math.ceil((control.retryAtMs - now) / 1000));
  return (
    <p class="qv-home-channel" data-testid="home-channel" data-status={control.status}>
      <span class="qv-muted">{t("agent:home.channel.label")}</span>{" "}
      <StatusPill tone={channelTone(control.status)} label={t(`agent:home.channel.${control.status}`)} />
      {seconds !== null && <span class="qv-muted"> {t("agent:home.channel.retry_in", { seconds })}</span>}
    </p>
  );
}

// The games the user may play, the game sessions and the saved lives so far, each a way to its
// screen.
function FirstStepsLines() {
  const t = useT();
  const steps = useFirstSteps();
  const shown = (count: number, more: boolean) => (more ? `${count}+` : String(count));
  return (
    <ul class="qv-list qv-home-steps" data-testid="home-first-steps">
      {steps.games !== null && (
        <li data-testid="home-steps-games">
          <a href={routeHash("games")}>
            {t("games:first_steps.games", { count: shown(steps.games.count, steps.games.more) })}
          </a>
        </li>
      )}
      {steps.sessions !== null && (
        <li data-testid="home-steps-sessions" data-active={steps.sessions.active}>
          <a href={routeHash("game_sessions")}>
            {steps.sessions.active
              ? t("games:first_steps.session_active")
              : t("games:first_steps.sessions", { count: shown(steps.sessions.count, steps.sessions.more) })}
          </a>
        </li>
      )}
      {steps.lives !== null && (
        <li data-testid="home-steps-lives">
          <a href={routeHash("history")}>
            {t("metrics:first_steps.lives", { value: shown(steps.lives.count, steps.lives.more) })}
          </a>
        </li>
      )}
    </ul>
  );
}

export function HomePage() {
  const t = useT();
  const session = useSession().value;
  const overview = useOverview();
  const email = overview.value?.email ?? (session !== null && session.state !== "logged_out" ? session.email : "");
  return (
    <section class="qv-card qv-home" data-testid="home-page">
      <canvas class="vexa-embers qv-home-embers" data-vexa-embers aria-hidden="true" />
      <h1 class="vexa-gold-text">{t("agent:home.title")}</h1>
      <p data-testid="home-welcome">{t("agent:home.welcome", { email })}</p>
      <ChannelLine />
      <FormError error={overview.error} />
      {overview.value !== null && (
        <div class="qv-home-overview" data-testid="home-overview">
          <StatusPill
            tone={overview.value.email_verified ? "ok" : "warn"}
            label={t(overview.value.email_verified ? "account:overview.verified" : "account:overview.not_verified")}
          />
          {overview.value.observer_mode && (
            <p class="qv-note" data-testid="home-observer">
              {t("agent:home.observer_mode")}
            </p>
          )}
          {!overview.value.email_verified && (
            <a class="qv-link-button" href={routeHash("account")}>
              {t("agent:home.verify_email")}
            </a>
          )}
        </div>
      )}
      <FirstStepsLines />
      <LocalApiPanel />
      <p class="qv-actions">
        <a class="qv-button qv-button-quiet" href={routeHash("settings")}>
          {t("agent:shell.nav.settings")}
        </a>
        <a class="qv-button qv-button-quiet" href={routeHash("diagnostics")}>
          {t("agent:shell.nav.diagnostics")}
        </a>
      </p>
    </section>
  );
}
