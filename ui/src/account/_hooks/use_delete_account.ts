// ui/src/account/_hooks/use_delete_account.ts - deleting the account (`account_delete`
// {currentPassword}). The answer is the signed-out session ("account_deleted"), which replaces the
// session at once, so the route guard takes the user off the account screens.
import type { Session, SessionState } from "../../app/models";
import { useServices } from "../../app/services_context";
import { readSession } from "../../layout/_hooks/use_session";
import { createForm, type FormModel, useForm } from "../../shared/form/ctx";
import type { Ipc } from "../../shared/ipc";

export interface DeleteAccountValues {
  currentPassword: string;
}

export function createDeleteAccount(ipc: Ipc, session: Session): FormModel<DeleteAccountValues, SessionState> {
  return createForm<DeleteAccountValues, SessionState>({ currentPassword: "" }, async (values) => {
    const state = readSession(await ipc.invoke("account_delete", { currentPassword: values.currentPassword }));
    session.set(state);
    return state;
  });
}

export function useDeleteAccount() {
  const { ipc, session } = useServices();
  return useForm(() => createDeleteAccount(ipc, session));
}
