// ui/src/change_password/_components/change_password_form.tsx - the password change form the
// password change screen and the account screen share: the current and the new password, the
// form's error with the length bound it names, and the submit button. A change that goes through
// is told with a toast, then `onChanged` runs.
import type { SessionState } from "../../app/models";
import { useServices } from "../../app/services_context";
import type { FormModel, FormState } from "../../shared/form/ctx";
import { FormError, TextField } from "../../shared/form/field";
import { useT } from "../../shared/i18n_context";
import { type ChangePasswordValues, changePasswordErrorParam } from "../_hooks/use_change_password";

// The inputs' names (which field errors they show) and ids, as each screen has them.
export interface ChangePasswordFieldNames {
  current: string;
  currentId?: string;
  next: string;
  nextId?: string;
}

interface ChangePasswordFormProps {
  state: FormState<ChangePasswordValues>;
  form: FormModel<ChangePasswordValues, SessionState>;
  fields: ChangePasswordFieldNames;
  onChanged(): void;
  testId?: string;
}

export function ChangePasswordForm({ state, form, fields, onChanged, testId }: ChangePasswordFormProps) {
  const t = useT();
  const { toasts } = useServices();
  const submit = async (event: Event) => {
    event.preventDefault();
    if ((await form.submit()) !== null) {
      toasts.push("success", "auth:change_password.done");
      onChanged();
    }
  };
  return (
    <form onSubmit={submit} noValidate data-testid={testId}>
      <TextField
        name={fields.current}
        id={fields.currentId}
        type="password"
        autocomplete="current-password"
        label={t("auth:fields.current_password")}
        value={state.values.currentPassword}
        error={state.error}
        onInput={(v) => form.set("currentPassword", v)}
      />
      <TextField
        name={fields.next}
        id={fields.nextId}
        type="password"
        autocomplete="new-password"
        label={t("auth:fields.new_password")}
        value={state.values.newPassword}
        error={state.error}
        onInput={(v) => form.set("newPassword", v)}
      />
      <FormError error={state.error} param={changePasswordErrorParam(state.error)} />
      <button type="submit" class="qv-button" disabled={state.busy}>
        {t("auth:change_password.submit")}
      </button>
    </form>
  );
}
