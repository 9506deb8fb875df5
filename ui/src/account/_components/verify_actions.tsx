// ui/src/account/_components/verify_actions.tsx - for an address not yet verified: send the
// verification e-mail again (`account_resend_verification`) or check the account anew once the
// link was followed (`auth_refresh_session`).
//
// When the cloud sends nothing the address is already verified; the back end has then renewed the
// session itself, and the screen only reads the state again.
import { useState } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { readSession } from "../../layout/_hooks/use_session";
import { FormError } from "../../shared/form/field";
import { useT } from "../../shared/i18n_context";
import { type CommandError, toCommandError } from "../../shared/ipc";

interface ResendResult {
  sent: boolean;
  email: string;
}

export function VerifyActions({ onChecked }: { onChecked(): void }) {
  const t = useT();
  const { ipc, session, toasts } = useServices();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<CommandError | null>(null);
  const run = async (action: () => Promise<void>) => {
    setBusy(true);
    setError(null);
    try {
      await action();
      onChecked();
    } catch (raw) {
      setError(toCommandError(raw));
    } finally {
      setBusy(false);
    }
  };
  const resend = () =>
    run(async () => {
      const answer = await ipc.invoke<Partial<ResendResult> | null>("account_resend_verification");
      if (answer?.sent === true) {
        toasts.push("success", "account:verification.sent", { email: String(answer.email ?? "") });
      } else {
        toasts.push("info", "account:verification.already");
      }
    });
  const refresh = () =>
    run(async () => {
      const state = readSession(await ipc.invoke("auth_refresh_session"));
      session.set(state);
      toasts.push(
        "info",
        state.state !== "logged_out" && state.email_verified
          ? "account:verification.already"
          : "account:verification.still_pending",
      );
    });
  return (
    <div class="qv-actions" data-testid="verify-actions">
      <button type="button" class="qv-button" disabled={busy} onClick={() => void resend()} data-testid="resend">
        {t("account:verification.resend")}
      </button>
      <button
        type="button"
        class="qv-button qv-button-quiet"
        disabled={busy}
        onClick={() => void refresh()}
        data-testid="refresh-session"
      >
        {t("account:verification.refresh")}
      </button>
      <FormError error={error} />
    </div>
  );
}
