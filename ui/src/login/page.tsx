// ui/src/login/page.tsx - the sign-in screen.
import { useServices } from "../app/services_context";
import { FormError, TextField } from "../shared/form/field";
import { useT } from "../shared/i18n_context";
import { routeHash } from "../shared/routes";
import { useSession } from "../layout/_hooks/use_session";
import { loginErrorParam, useLogin } from "./_hooks/use_login";

export function LoginPage() {
  const t = useT();
  const { router } = useServices();
  const [state, form] = useLogin();
  const session = useSession().value;
  // Why the last session ended, when the cloud ended it.
  const endedBy = session?.state === "logged_out" ? session.reason : null;
  const submit = async (event: Event) => {
    event.preventDefault();
    const session = await form.submit();
    if (session !== null) {
      router.navigate(session.state === "password_change_required" ? "change_password" : "home");
    }
  };
  return (
    <section class="qv-card qv-auth" data-testid="login-page">
      <h1>{t("auth:login.title")}</h1>
      {endedBy !== null && (
        <p class="qv-notice" data-testid="session-ended">
          {t(`errors:${endedBy}`)}
        </p>
      )}
      <form onSubmit={submit} noValidate>
        <TextField
          name="email"
          type="email"
          autocomplete="username"
          label={t("auth:fields.email")}
          value={state.values.email}
          error={state.error}
          onInput={(v) => form.set("email", v)}
        />
        <TextField
          name="password"
          type="password"
          autocomplete="current-password"
          label={t("auth:fields.password")}
          value={state.values.password}
          error={state.error}
          onInput={(v) => form.set("password", v)}
        />
        <FormError error={state.error} param={loginErrorParam(state.error, state.values)} />
        <button type="submit" class="qv-button" disabled={state.busy}>
          {state.busy ? t("auth:login.busy") : t("auth:login.submit")}
        </button>
      </form>
      <p class="qv-auth-links">
        <a href={routeHash("forgot_password")}>{t("auth:login.forgot")}</a>
        <a href={routeHash("register")}>{t("auth:login.register")}</a>
      </p>
    </section>
  );
}
