// ui/src/register/_components/terms_field.tsx - the consent to the legal terms, with a link that
// opens them in the browser (`app_open_url` "terms").
import { useServices } from "../../app/services_context";
import { fieldError, fieldErrorText } from "../../shared/form/ctx";
import { useT } from "../../shared/i18n_context";
import type { CommandError } from "../../shared/ipc";

export function TermsField({
  checked,
  error,
  onChange,
}: {
  checked: boolean;
  error: CommandError | null;
  onChange(value: boolean): void;
}) {
  const t = useT();
  const { ipc, toasts } = useServices();
  const problem = fieldError(error, "accept_terms");
  const openTerms = () => ipc.invoke("app_open_url", { target: "terms" }).catch((e) => toasts.error(e));
  return (
    <div class="qv-field qv-field-check">
      <label>
        <input
          type="checkbox"
          name="accept_terms"
          checked={checked}
          onChange={(event) => onChange((event.currentTarget as HTMLInputElement).checked)}
        />
        {t("auth:register.accept_terms")}
      </label>
      <button type="button" class="qv-link-button" onClick={() => void openTerms()}>
        {t("auth:register.read_terms")}
      </button>
      {problem !== undefined && (
        <span class="qv-field-error" data-field="accept_terms">
          {fieldErrorText(t, problem)}
        </span>
      )}
    </div>
  );
}
