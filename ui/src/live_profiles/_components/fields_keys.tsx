// ui/src/live_profiles/_components/fields_keys.tsx - the form of "keys.press": its fields, with the
// keys shown as key caps and recorded from the keyboard.
import { type FieldsProps, FieldsInput } from "./fields_input";
import { KeysBits } from "./keys_bits";

export function FieldsKeys(props: FieldsProps) {
  const keys = props.action.params.keys;
  return (
    <div class="qv-lp-fields-keys">
      <FieldsInput {...props} />
      <KeysBits keys={typeof keys === "string" ? keys : ""} onChange={(next) => props.onParam("keys", next)} />
    </div>
  );
}
