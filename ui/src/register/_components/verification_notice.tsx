// ui/src/register/_components/verification_notice.tsx - the new account's e-mail verification,
// shown in a dialog once the account exists; closing it goes on to the next screen.
import { Dialog } from "../../components/ui/dialog";
import { FormError } from "../../shared/form/field";
import { useT } from "../../shared/i18n_context";
import type { RegisterOutcome } from "../_hooks/use_register";

export function verificationState(outcome: RegisterOutcome): "verified" | "pending" | "unknown" {
  if (outcome.verification === null) {
    return "unknown";
  }
  return outcome.verification.email_verified ? "verified" : "pending";
}

export function VerificationNotice({ outcome, onContinue }: { outcome: RegisterOutcome; onContinue(): void }) {
  const t = useT();
  const state = verificationState(outcome);
  const verification = outcome.verification;
  return (
    <Dialog open title={t("auth:register.done_title")} onClose={onContinue} testId="register-verification">
      <div data-state={state} data-testid="verification-state">
        {verification !== null && (
          <p>
            {t(verification.email_verified ? "auth:register.verified" : "auth:register.verify_pending", {
              email: verification.email,
            })}
          </p>
        )}
        {verification !== null && !verification.email_verified && verification.required && (
          <p class="qv-note">{t("auth:register.verify_required")}</p>
        )}
        <FormError error={outcome.verification_error} />
      </div>
      <div class="qv-actions">
        <button type="button" class="qv-button" data-autofocus onClick={onContinue}>
          {t("auth:register.continue")}
        </button>
      </div>
    </Dialog>
  );
}
