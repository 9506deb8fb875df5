// ui/src/register/page.tsx - the screen that creates an account.
import { useServices } from "../app/services_context";
import { FormError, TextField } from "../shared/form/field";
import { useT } from "../shared/i18n_context";
import { routeHash } from "../shared/routes";
import { TermsField } from "./_components/terms_field";
import { useRegister } from "./_hooks/use_register";

export function RegisterPage() {
  const t = useT();
  const { router } = useServices();
  const [state, form] = useRegister();
  const submit = async (event: Event) => {
    event.preventDefault();
    const session = await form.submit();
    if (session !== null) {
      router.navigate(session.state === "password_change_required" ? "change_password" : "home");
    }
  };
  return (
    <section class="qv-card qv-auth" data-testid="register-page">
      <h1>{t("auth:register.title")}</h1>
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
          autocomplete="new-password"
          label={t("auth:fields.password")}
          value={state.values.password}
          error={state.error}
          onInput={(v) => form.set("password", v)}
        />
        <TermsField
          checked={state.values.acceptTerms}
          error={state.error}
          onChange={(v) => form.set("acceptTerms", v)}
        />
        <FormError error={state.error} />
        <button type="submit" class="qv-button" disabled={state.busy}>
          {t("auth:register.submit")}
        </button>
      </form>
      <p class="qv-auth-links">
        <a href={routeHash("login")}>{t("auth:register.have_account")}</a>
      </p>
    </section>
  );
}
