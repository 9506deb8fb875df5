// ui/src/forgot_password/_hooks/use_forgot.ts - asking for the recovery of a forgotten password
// (`auth_forgot_password` {email}, answered null).
import { useServices } from "../../app/services_context";
import type { Ipc } from "../../shared/ipc";
import { createForm, type FormModel, useForm } from "../../shared/form/ctx";

export interface ForgotValues {
  email: string;
}

export function createForgot(ipc: Ipc): FormModel<ForgotValues, true> {
  return createForm<ForgotValues, true>({ email: "" }, async (values) => {
    await ipc.invoke("auth_forgot_password", { email: values.email });
    return true;
  });
}

export function useForgot() {
  const { ipc } = useServices();
  return useForm(() => createForgot(ipc));
}
