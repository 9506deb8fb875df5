// ui/src/home/page.tsx - the home screen: who is signed in and where to go next.
import { useSession } from "../layout/_hooks/use_session";
import { useT } from "../shared/i18n_context";
import { routeHash } from "../shared/routes";

export function HomePage() {
  const t = useT();
  const session = useSession().value;
  const email = session !== null && session.state !== "logged_out" ? session.email : "";
  return (
    <section class="qv-card qv-home" data-testid="home-page">
      <canvas class="vexa-embers qv-home-embers" data-vexa-embers aria-hidden="true" />
      <h1 class="vexa-gold-text">{t("agent:home.title")}</h1>
      <p data-testid="home-welcome">{t("agent:home.welcome", { email })}</p>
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
