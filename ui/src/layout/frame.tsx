// ui/src/layout/frame.tsx - the frame around every screen: brand, main navigation, connection,
// session, language, theme, refresh, the problem list and the toasts.
import type { ComponentChildren } from "preact";
import { useServices } from "../app/services_context";
import { useT } from "../shared/i18n_context";
import { navLabelKey, type Route, routeHash, type ScreenKey } from "../shared/routes";
import { ToastList } from "../shared/toast";
import { LanguageSelect } from "./_components/language_select";
import { ProblemRow } from "./_components/problem_row";
import { RefreshButton } from "./_components/refresh_button";
import { StatusPill } from "./_components/status_pill";
import { ThemeToggle } from "./_components/theme_toggle";
import { ConnectionState } from "./connection_state";
import { useProblems } from "./_hooks/use_problems";
import { useSession } from "./_hooks/use_session";

function SessionState() {
  const t = useT();
  const session = useSession().value;
  if (session === null) {
    return null;
  }
  if (session.state === "logged_out") {
    return (
      <a class="qv-link-button" href={routeHash("login")} data-testid="session" data-state="logged_out">
        {t("agent:shell.session.sign_in")}
      </a>
    );
  }
  return (
    <span data-testid="session" data-state={session.state}>
      <StatusPill
        tone={session.state === "authenticated" ? "ok" : "warn"}
        label={t("agent:shell.session.signed_in", { email: session.email })}
      />
    </span>
  );
}

export function Frame({
  screens,
  route,
  children,
}: {
  screens: ScreenKey[];
  route: Route;
  children: ComponentChildren;
}) {
  const t = useT();
  const { toasts } = useServices();
  const session = useSession().value;
  const problems = useProblems().value ?? [];
  const signedIn = session !== null && session.state !== "logged_out";
  return (
    <div class="qv-frame">
      <header class="qv-header">
        <div class="qv-brand vexa-gold-text">Quorvane</div>
        <ConnectionState />
        <div class="qv-header-tools">
          <SessionState />
          {signedIn && <RefreshButton />}
          <LanguageSelect />
          <ThemeToggle />
        </div>
      </header>
      <nav class="qv-nav" aria-label={t("agent:shell.nav_label")}>
        <ul>
          {screens.map((screen) => (
            <li key={screen}>
              <a href={routeHash(screen)} data-screen={screen} aria-current={route === screen ? "page" : undefined}>
                {t(navLabelKey(screen))}
              </a>
            </li>
          ))}
        </ul>
      </nav>
      <main class="qv-main">
        {problems.length > 0 && (
          <ul class="qv-problems" aria-label={t("agent:problems.title")}>
            {problems.map((problem) => (
              <ProblemRow key={problem.kind} problem={problem} />
            ))}
          </ul>
        )}
        {children}
      </main>
      <ToastList toasts={toasts} />
    </div>
  );
}
