// ui/src/account/_hooks/use_change_email.ts - moving the account to a new address
// (`account_change_email` {newEmail, currentPassword}). The back end renews the session after a
// change, so the new address reaches the screen through "session:changed".
import { useServices } from "../../app/services_context";
import { createForm, type FormModel, useForm } from "../../shared/form/ctx";
import type { Ipc } from "../../shared/ipc";

export interface ChangeEmailValues {
  newEmail: string;
  currentPassword: string;
}

export interface ChangeEmailResult {
  changed: boolean;
  email: string;
  email_verified: boolean;
  verification_sent: boolean;
}

export function readChangeEmail(value: unknown): ChangeEmailResult {
  const v = (typeof value === "object" && value !== null ? value : {}) as Record<string, unknown>;
  return {
    changed: v.changed === true,
    email: typeof v.email === "string" ? v.email : "",
    email_verified: v.email_verified === true,
    verification_sent: v.verification_sent === true,
  };
}

// The notice after an answer: where the verification went, the new address, or nothing changed.
export function changeEmailNotice(result: ChangeEmailResult): string {
  if (!result.changed) return "account:email.unchanged";
  return result.verification_sent ? "account:email.verification_sent" : "account:email.done";
}

export function createChangeEmail(ipc: Ipc): FormModel<ChangeEmailValues, ChangeEmailResult> {
  return createForm<ChangeEmailValues, ChangeEmailResult>({ newEmail: "", currentPassword: "" }, async (values) =>
    readChangeEmail(
      await ipc.invoke("account_change_email", {
        newEmail: values.newEmail,
        currentPassword: values.currentPassword,
      }),
    ),
  );
}

export function useChangeEmail() {
  const { ipc } = useServices();
  return useForm(() => createChangeEmail(ipc));
}
