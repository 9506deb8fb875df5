// ui/src/settings/_components/session_section.tsx - who is signed in on this device, and signing
// out (`auth_logout`).
import { useServices } from "../../app/services_context";
import { signOut } from "../../change_password/_hooks/use_change_password";
import { useSession } from "../../layout/_hooks/use_session";
import { useT } from "../../shared/i18n_context";

export function SessionSection() {
  const t = useT();
  const { ipc, session, toasts } = useServices();
  const state = useSession().value;
  if (state === null || state.state === "logged_out") {
    return null;
  }
  return (
    <section class="qv-settings-section" aria-label={t("agent:settings.session.title")}>
      <p>{t("agent:shell.session.signed_in", { email: state.email })}</p>
      <button
        type="button"
        class="qv-button qv-button-quiet"
        onClick={() => void signOut(ipc, session).catch((e) => toasts.error(e))}
      >
        {t("auth:sign_out")}
      </button>
    </section>
  );
}
