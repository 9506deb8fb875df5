// ui/src/register/page.tsx - the screen that creates an account and then shows its e-mail
// verification. A signed-in user who opens it otherwise is sent home.
import { useEffect, useState } from "preact/hooks";
import { useServices } from "../app/services_context";
import { useSession } from "../layout/_hooks/use_session";
import { FormError, TextField } from "../shared/form/field";
import { useT } from "../shared/i18n_context";
import { routeHash } from "../shared/routes";
import { TermsField } from "./_components/terms_field";
import { VerificationNotice } from "./_components/verification_notice";
import { type RegisterOutcome, useRegister } from "./_hooks/use_register";

export function RegisterPage() {
  const t = useT();
  const { router } = useServices();
  const session = useSession().value;
  const [state, form] = useRegister();
  const [outcome, setOutcome] = useState<RegisterOutcome | null>(null);
  const signedIn = session !== null && session.state !== "logged_out";
  useEffect(() => {
    if (signedIn && !state.busy && !state.done) {
      router.navigate("home");
    }
  }, [signedIn, state.busy, state.done]);
  const submit = async (event: Event) => {
    event.preventDefault();
    setOutcome(await form.submit());
  };
  const goOn = () =>
    router.navigate(outcome?.session.state === "password_change_required" ? "change_password" : "home");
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
        <button type="submit" class="qv-button" disabled={state.busy || outcome !== null}>
          {t("auth:register.submit")}
        </button>
      </form>
      <p class="qv-auth-links">
        <a href={routeHash("login")}>{t("auth:register.have_account")}</a>
      </p>
      {outcome !== null && <VerificationNotice outcome={outcome} onContinue={goOn} />}
    </section>
  );
}
