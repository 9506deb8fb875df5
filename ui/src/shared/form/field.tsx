// ui/src/shared/form/field.tsx - the form pieces the account screens share: a labelled input
// with its field error, and the form's error line.
import type { CommandError } from "../ipc";
import { useT } from "../i18n_context";
import { fieldError, fieldErrorText, formErrorText } from "./ctx";

interface TextFieldProps {
  name: string;
  // The input's id when one screen has two fields of one name; "field-<name>" by default.
  id?: string;
  label: string;
  type?: "text" | "email" | "password";
  value: string;
  autocomplete?: string;
  error: CommandError | null;
  onInput(value: string): void;
}

export function TextField({ name, id, label, type = "text", value, autocomplete, error, onInput }: TextFieldProps) {
  const t = useT();
  const problem = fieldError(error, name);
  const inputId = id ?? `field-${name}`;
  return (
    <div class="qv-field">
      <label for={inputId}>{label}</label>
      <input
        id={inputId}
        name={name}
        type={type as "text"}
        value={value}
        autocomplete={autocomplete}
        aria-invalid={problem !== undefined}
        onInput={(event) => onInput((event.currentTarget as HTMLInputElement).value)}
      />
      {problem !== undefined && (
        <span class="qv-field-error" data-field={name}>
          {fieldErrorText(t, problem)}
        </span>
      )}
    </div>
  );
}

export function FormError({ error, param }: { error: CommandError | null; param?: string }) {
  const t = useT();
  if (error === null) {
    return null;
  }
  return (
    <p class="qv-form-error" role="alert" data-testid="form-error" data-code={error.code}>
      {formErrorText(t, error, param)}
    </p>
  );
}
