// ui/src/register/_hooks/use_register.ts - creating an account and signing in with it
// (`auth_register` {email, password, acceptTerms}; failures come per field), then the new
// account's e-mail verification (`account_verification_status`). The account exists once
// `auth_register` answers: a failed verification read is kept beside the outcome, not as the
// form's error.
import type { Session, SessionState } from "../../app/models";
import { useServices } from "../../app/services_context";
import { readSession } from "../../layout/_hooks/use_session";
import { type CommandError, type Ipc, toCommandError } from "../../shared/ipc";
import { createForm, type FormModel, useForm } from "../../shared/form/ctx";

export interface RegisterValues {
  email: string;
  password: string;
  acceptTerms: boolean;
}

export interface VerificationStatus {
  email: string;
  email_verified: boolean;
  required: boolean;
}

export interface RegisterOutcome {
  session: SessionState;
  verification: VerificationStatus | null;
  verification_error: CommandError | null;
}

export function readVerification(value: unknown): VerificationStatus {
  const v = (typeof value === "object" && value !== null ? value : {}) as Record<string, unknown>;
  return { email: String(v.email ?? ""), email_verified: v.email_verified === true, required: v.required === true };
}

export function createRegister(ipc: Ipc, session: Session): FormModel<RegisterValues, RegisterOutcome> {
  return createForm<RegisterValues, RegisterOutcome>(
    { email: "", password: "", acceptTerms: false },
    async (values) => {
      const state = readSession(
        await ipc.invoke("auth_register", {
          email: values.email,
          password: values.password,
          acceptTerms: values.acceptTerms,
        }),
      );
      session.set(state);
      try {
        const verification = readVerification(await ipc.invoke("account_verification_status"));
        return { session: state, verification, verification_error: null };
      } catch (raw) {
        return { session: state, verification: null, verification_error: toCommandError(raw) };
      }
    },
  );
}

export function useRegister() {
  const { ipc, session } = useServices();
  return useForm(() => createRegister(ipc, session));
}
