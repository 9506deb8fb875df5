// ui/src/account/page.tsx - the signed-in account: its e-mail and verification state, the
// password change and signing out.
import { useServices } from "../app/services_context";
import { signOut } from "../change_password/_hooks/use_change_password";
import { useSession } from "../layout/_hooks/use_session";
import { useT } from "../shared/i18n_context";
import { routeHash } from "../shared/routes";

export function AccountPage() {
  const t = useT();
  const { ipc, session, toasts } = useServices();
  const state = useSession().value;
  if (state === null || state.state === "logged_out") {
    return null;
  }
  const leave = () => signOut(ipc, session).catch((error) => toasts.error(error));
  return (
    <section class="qv-card" data-testid="account-page">
      <h1>{t("agent:shell.nav.account")}</h1>
      <dl class="qv-facts">
        <dt>{t("auth:fields.email")}</dt>
        <dd data-testid="account-email">{state.email}</dd>
        <dt>{t("account:overview.verification")}</dt>
        <dd>{t(state.email_verified ? "account:overview.verified" : "account:overview.not_verified")}</dd>
      </dl>
      <div class="qv-actions">
        <a class="qv-button qv-button-quiet" href={routeHash("change_password")}>
          {t("auth:change_password.title")}
        </a>
        <button type="button" class="qv-button qv-button-quiet" onClick={() => void leave()}>
          {t("auth:sign_out")}
        </button>
      </div>
    </section>
  );
}
