// ui/src/change_password/page.tsx - the password change screen; when the account must change its
// password it is the only screen, with a way to sign out.
import { useServices } from "../app/services_context";
import { useSession } from "../layout/_hooks/use_session";
import { FormError, TextField } from "../shared/form/field";
import { useT } from "../shared/i18n_context";
import { changePasswordErrorParam, signOut, useChangePassword } from "./_hooks/use_change_password";

export function ChangePasswordPage() {
  const t = useT();
  const { ipc, session, router, toasts } = useServices();
  const required = useSession().value?.state === "password_change_required";
  const [state, form] = useChangePassword();
  const submit = async (event: Event) => {
    event.preventDefault();
    if ((await form.submit()) !== null) {
      toasts.push("success", "auth:change_password.done");
      router.navigate("account");
    }
  };
  const leave = () => signOut(ipc, session).catch((error) => toasts.error(error));
  return (
    <section class="qv-card qv-auth" data-testid="change-password-page">
      <h1>{t("auth:change_password.title")}</h1>
      {required && <p class="qv-notice">{t("errors:AUTH_PASSWORD_CHANGE_REQUIRED")}</p>}
      <form onSubmit={submit} noValidate>
        <TextField
          name="currentPassword"
          type="password"
          autocomplete="current-password"
          label={t("auth:fields.current_password")}
          value={state.values.currentPassword}
          error={state.error}
          onInput={(v) => form.set("currentPassword", v)}
        />
        <TextField
          name="newPassword"
          type="password"
          autocomplete="new-password"
          label={t("auth:fields.new_password")}
          value={state.values.newPassword}
          error={state.error}
          onInput={(v) => form.set("newPassword", v)}
        />
        <FormError error={state.error} param={changePasswordErrorParam(state.error)} />
        <button type="submit" class="qv-button" disabled={state.busy}>
          {t("auth:change_password.submit")}
        </button>
      </form>
      {required && (
        <button type="button" class="qv-link-button" onClick={() => void leave()}>
          {t("auth:sign_out")}
        </button>
      )}
    </section>
  );
}
