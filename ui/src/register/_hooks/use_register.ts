// ui/src/register/_hooks/use_register.ts - creating an account and signing in with it
// (`auth_register` {email, password, acceptTerms}); failures come per field.
import { useServices } from "../../app/services_context";
import { readSession, type Session, type SessionState } from "../../layout/_hooks/use_session";
import type { Ipc } from "../../shared/ipc";
import { createForm, type FormModel, useForm } from "../../shared/form/ctx";

export interface RegisterValues {
  email: string;
  password: string;
  acceptTerms: boolean;
}

export function createRegister(ipc: Ipc, session: Session): FormModel<RegisterValues, SessionState> {
  return createForm<RegisterValues, SessionState>({ email: "", password: "", acceptTerms: false }, async (values) => {
    const state = readSession(
      await ipc.invoke("auth_register", {
        email: values.email,
        password: values.password,
        acceptTerms: values.acceptTerms,
      }),
    );
    session.set(state);
    return state;
  });
}

export function useRegister() {
  const { ipc, session } = useServices();
  return useForm(() => createRegister(ipc, session));
}
