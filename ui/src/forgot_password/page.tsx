// ui/src/forgot_password/page.tsx - the screen that asks for a password recovery e-mail.
import { FormError, TextField } from "../shared/form/field";
import { useT } from "../shared/i18n_context";
import { routeHash } from "../shared/routes";
import { useForgot } from "./_hooks/use_forgot";

export function ForgotPasswordPage() {
  const t = useT();
  const [state, form] = useForgot();
  const submit = (event: Event) => {
    event.preventDefault();
    void form.submit();
  };
  return (
    <section class="qv-card qv-auth" data-testid="forgot-page">
      <h1>{t("auth:forgot.title")}</h1>
      {state.done ? (
        <p role="status" data-testid="forgot-sent">
          {t("auth:forgot.sent")}
        </p>
      ) : (
        <form onSubmit={submit} noValidate>
          <p class="qv-muted">{t("auth:forgot.intro")}</p>
          <TextField
            name="email"
            type="email"
            autocomplete="username"
            label={t("auth:fields.email")}
            value={state.values.email}
            error={state.error}
            onInput={(v) => form.set("email", v)}
          />
          <FormError error={state.error} />
          <button type="submit" class="qv-button" disabled={state.busy}>
            {t("auth:forgot.submit")}
          </button>
        </form>
      )}
      <p class="qv-auth-links">
        <a href={routeHash("login")}>{t("auth:forgot.back")}</a>
      </p>
    </section>
  );
}
