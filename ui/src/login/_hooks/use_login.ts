// ui/src/login/_hooks/use_login.ts - signing in (`auth_login` {email, password}); the answer is
// the new session state.
import type { Session, SessionState } from "../../app/models";
import { useServices } from "../../app/services_context";
import { readSession } from "../../layout/_hooks/use_session";
import type { CommandError, Ipc } from "../../shared/ipc";
import { createForm, type FormModel, useForm } from "../../shared/form/ctx";

export interface LoginValues {
  email: string;
  password: string;
}

export const kEmailMaxChars = 254;
export const kPasswordMaxChars = 128;

export function createLogin(ipc: Ipc, session: Session): FormModel<LoginValues, SessionState> {
  return createForm<LoginValues, SessionState>({ email: "", password: "" }, async (values) => {
    const state = readSession(await ipc.invoke("auth_login", { email: values.email, password: values.password }));
    session.set(state);
    return state;
  });
}

// The bound behind a "too long" answer: the e-mail's when it is the one over its limit.
export function loginErrorParam(error: CommandError | null, values: LoginValues): string | undefined {
  if (error?.i18n_key !== "common:validation.max") {
    return undefined;
  }
  return [...values.email.trim()].length > kEmailMaxChars ? String(kEmailMaxChars) : String(kPasswordMaxChars);
}

export function useLogin() {
  const { ipc, session } = useServices();
  return useForm(() => createLogin(ipc, session));
}
