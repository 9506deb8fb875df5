// ui/src/change_password/_hooks/use_change_password.ts - changing the password of the signed-in
// account (`auth_change_password` {currentPassword, newPassword}), also the way out of a required
// change; `auth_logout` leaves instead.
import type { Session, SessionState } from "../../app/models";
import { useServices } from "../../app/services_context";
import { readSession } from "../../layout/_hooks/use_session";
import type { CommandError, Ipc } from "../../shared/ipc";
import { createForm, type FormModel, useForm } from "../../shared/form/ctx";

export interface ChangePasswordValues {
  currentPassword: string;
  newPassword: string;
}

export const kNewPasswordMinChars = 10;
export const kPasswordMaxChars = 128;

export function createChangePassword(ipc: Ipc, session: Session): FormModel<ChangePasswordValues, SessionState> {
  return createForm<ChangePasswordValues, SessionState>({ currentPassword: "", newPassword: "" }, async (values) => {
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

export async function signOut(ipc: Ipc, session: Session): Promise<void> {
  session.set(readSession(await ipc.invoke("auth_logout")));
}

// The bound behind a length answer of the password change.
export function changePasswordErrorParam(error: CommandError | null): string | undefined {
  if (error?.i18n_key === "common:validation.min") return String(kNewPasswordMinChars);
  if (error?.i18n_key === "common:validation.max") return String(kPasswordMaxChars);
  return undefined;
}

export function useChangePassword() {
  const { ipc, session } = useServices();
  return useForm(() => createChangePassword(ipc, session));
}
