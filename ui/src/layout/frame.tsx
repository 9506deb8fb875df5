// ui/src/layout/frame.tsx - the frame around every screen: brand, main navigation, connection,
// session, language, theme, refresh, the problem list, the update banner and notice, and the toasts. In a narrow window the
// navigation opens as a sheet from the header. While the cloud requires a newer agent, the mandatory
// update's screen stands in place of every screen: the cloud refuses this version's calls.
import type { ComponentChildren } from "preact";
import { useState } from "preact/hooks";
import { useServices } from "../app/services_context";
import { Sheet } from "../components/ui/sheet";
import { useT } from "../shared/i18n_context";
import { navLabelKey, type Route, routeHash, type ScreenKey } from "../shared/routes";
import { ToastList } from "../shared/toast";
import { UpdateBanner } from "../updates/_components/update_banner";
import { UpdateDialog } from "../updates/_components/update_dialog";
import { MandatoryScreen } from "../updates/_components/mandatory_screen";
import { useUpdateState } from "../updates/_hooks/use_update_state";
import { LanguageSelect } from "./_components/language_select";
import { ProblemRow } from "./_components/problem_row";
import { RefreshButton } from "./_components/refresh_button";
import { SessionMenu } from "./_components/session_menu";
import { ThemeToggle } from "./_components/theme_toggle";
import { ConnectionState } from "./connection_state";
import { useProblems } from "./_hooks/use_problems";
import { useSession } from "./_hooks/use_session";

function NavLinks({ screens, route, onPick }: { screens: ScreenKey[]; route: Route; onPick?(): void }) {
  const t = useT();
  return (
    <nav class="qv-nav" aria-label={t("agent:shell.nav_label")}>
      <ul>
        {screens.map((screen) => (
          <li key={screen}>
            <a
              href={routeHash(screen)}
              data-screen={screen}
              aria-current={route === screen ? "page" : undefined}
              onClick={onPick}
            >
              {t(navLabelKey(screen))}
            </a>
          </li>
        ))}
      </ul>
    </nav>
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
  const [updates, updatesResource] = useUpdateState();
  const mandatory = updates.value?.mandatory ?? null;
  const [navOpen, setNavOpen] = useState(false);
  const signedIn = session !== null && session.state !== "logged_out";
  return (
    <div class="qv-frame">
      <header class="qv-header">
        <button
          type="button"
          class="qv-icon-button qv-nav-toggle"
          data-testid="nav-toggle"
          aria-label={t("agent:shell.menu.open")}
          aria-expanded={navOpen}
          onClick={() => setNavOpen(true)}
        >
          <span aria-hidden="true">☰</span>
        </button>
        <div class="qv-brand vexa-gold-text">Quorvane</div>
        <ConnectionState />
        <div class="qv-header-tools">
          <SessionMenu />
          {signedIn && <RefreshButton />}
          <LanguageSelect />
          <ThemeToggle />
        </div>
      </header>
      <div class="qv-nav-side">
        <NavLinks screens={screens} route={route} />
      </div>
      <Sheet
        open={navOpen}
        title={t("agent:shell.nav_label")}
        closeLabel={t("agent:shell.menu.close")}
        onClose={() => setNavOpen(false)}
        testId="nav-sheet"
      >
        <NavLinks screens={screens} route={route} onPick={() => setNavOpen(false)} />
      </Sheet>
      <main class="qv-main">
        {problems.length > 0 && (
          <ul class="qv-problems" aria-label={t("agent:problems.title")}>
            {problems.map((problem) => (
              <ProblemRow key={problem.kind} problem={problem} />
            ))}
          </ul>
        )}
        {updates.value !== null && mandatory !== null ? (
          <MandatoryScreen state={updates.value} mandatory={mandatory} onState={(next) => updatesResource.set(next)} />
        ) : (
          <>
            <UpdateBanner />
            {children}
          </>
        )}
      </main>
      <UpdateDialog />
      <ToastList toasts={toasts} />
    </div>
  );
}
