// ui/src/change_password/page.tsx - the password change screen; when the account must change its
// password it is the only screen, with a way to sign out.
import { useServices } from "../app/services_context";
import { useSession } from "../layout/_hooks/use_session";
import { useT } from "../shared/i18n_context";
import { type ChangePasswordFieldNames, ChangePasswordForm } from "./_components/change_password_form";
import { signOut, useChangePassword } from "./_hooks/use_change_password";

// The names the cloud gives its field errors.
const kFields: ChangePasswordFieldNames = { current: "current_password", next: "new_password" };

export function ChangePasswordPage() {
  const t = useT();
  const { ipc, session, router, toasts } = useServices();
  const required = useSession().value?.state === "password_change_required";
  const [state, form] = useChangePassword();
  const leave = () => signOut(ipc, session).catch((error) => toasts.error(error));
  return (
    <section class="qv-card qv-auth" data-testid="change-password-page">
      <h1>{t("auth:change_password.title")}</h1>
      {required && <p class="qv-notice">{t("errors:AUTH_PASSWORD_CHANGE_REQUIRED")}</p>}
      <ChangePasswordForm state={state} form={form} fields={kFields} onChanged={() => router.navigate("account")} />
      {required && (
        <button type="button" class="qv-link-button" onClick={() => void leave()}>
          {t("auth:sign_out")}
        </button>
      )}
    </section>
  );
}
