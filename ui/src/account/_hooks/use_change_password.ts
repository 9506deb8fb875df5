// ui/src/account/_hooks/use_change_password.ts - changing the password from the account screen
// (`auth_change_password` {currentPassword, newPassword}); the answer is the new session state.
// The form is the password change screen's own, from change_password/_hooks/use_change_password.
import type { Session, SessionState } from "../../app/models";
import { useServices } from "../../app/services_context";
import { type ChangePasswordValues, createChangePassword } from "../../change_password/_hooks/use_change_password";
import { type FormModel, useForm } from "../../shared/form/ctx";
import type { Ipc } from "../../shared/ipc";

export type AccountPasswordValues = ChangePasswordValues;

export function createAccountPassword(ipc: Ipc, session: Session): FormModel<AccountPasswordValues, SessionState> {
  return createChangePassword(ipc, session);
}

export function useAccountPassword() {
  const { ipc, session } = useServices();
  return useForm(() => createAccountPassword(ipc, session));
}
