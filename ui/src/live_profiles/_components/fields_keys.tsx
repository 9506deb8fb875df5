// ui/src/live_profiles/_components/fields_keys.tsx - the form of "keys.press", with the keys
// written so far shown as key caps (a combination joins keys with "+", a sequence separates them
// with spaces).
import { useT } from "../../shared/i18n_context";
import { type FieldsProps, FieldsInput } from "./fields_input";

export const keyCaps = (keys: string): string[][] =>
  keys
    .trim()
    .split(/\s+/)
    .filter((step) => step !== "")
    .map((step) => step.split("+").filter((key) => key !== ""));

export function FieldsKeys(props: FieldsProps) {
  const t = useT();
  const keys = props.action.params.keys;
  const steps = keyCaps(typeof keys === "string" ? keys : "");
  return (
    <div class="qv-lp-fields-keys">
      <FieldsInput {...props} />
      {steps.length > 0 && (
        <p class="qv-lp-keycaps" data-testid="lp-keycaps" aria-label={t("agent:live_profiles.editor.keys_preview")}>
          {steps.map((step, i) => (
            <span key={i} class="qv-lp-keystep">
              {step.map((key, j) => (
                <kbd key={j}>{key}</kbd>
              ))}
            </span>
          ))}
        </p>
      )}
    </div>
  );
}
