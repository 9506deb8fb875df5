// ui/src/account/_hooks/use_change_password.ts - changing the password from the account screen
// (`auth_change_password` {currentPassword, newPassword}); the answer is the new session state.
import { useServices } from "../../app/services_context";
import { readSession, type Session, type SessionState } from "../../layout/_hooks/use_session";
import { createForm, type FormModel, useForm } from "../../shared/form/ctx";
import type { Ipc } from "../../shared/ipc";

export interface AccountPasswordValues {
  currentPassword: string;
  newPassword: string;
}

export function createAccountPassword(ipc: Ipc, session: Session): FormModel<AccountPasswordValues, SessionState> {
  return createForm<AccountPasswordValues, SessionState>({ currentPassword: "", newPassword: "" }, async (values) => {
    const state = readSession(
      await ipc.invoke("auth_change_password", {
        currentPassword: values.currentPassword,
        newPassword: values.newPassword,
      }),
    );
    session.set(state);
    return state;
  });
}

export function useAccountPassword() {
  const { ipc, session } = useServices();
  return useForm(() => createAccountPassword(ipc, session));
}
