// ui/src/layout/_components/session_menu.tsx - who is signed in, in the frame: signed out, the
// way to sign in; signed in, a menu to the account, the settings and signing out (`auth_logout`).
import { useServices } from "../../app/services_context";
import { signOut } from "../../change_password/_hooks/use_change_password";
import { DropdownMenu } from "../../components/ui/dropdown_menu";
import { useT } from "../../shared/i18n_context";
import { routeHash } from "../../shared/routes";
import { useSession } from "../_hooks/use_session";
import { StatusPill } from "./status_pill";

export function SessionMenu() {
  const t = useT();
  const { ipc, router, session, toasts } = useServices();
  const state = useSession().value;
  if (state === null) {
    return null;
  }
  if (state.state === "logged_out") {
    return (
      <a class="qv-link-button" href={routeHash("login")} data-testid="session" data-state="logged_out">
        {t("agent:shell.session.sign_in")}
      </a>
    );
  }
  const items = [
    { id: "account", label: t("agent:shell.nav.account"), onSelect: () => router.navigate("account") },
    { id: "settings", label: t("agent:shell.nav.settings"), onSelect: () => router.navigate("settings") },
    {
      id: "sign_out",
      label: t("auth:sign_out"),
      onSelect: () => void signOut(ipc, session).catch((error) => toasts.error(error)),
    },
  ];
  return (
    <span data-testid="session" data-state={state.state}>
      <DropdownMenu
        testId="session-menu"
        label={t("agent:shell.session.menu")}
        items={items}
        trigger={
          <StatusPill
            tone={state.state === "authenticated" ? "ok" : "warn"}
            label={t("agent:shell.session.signed_in", { email: state.email })}
          />
        }
      />
    </span>
  );
}
