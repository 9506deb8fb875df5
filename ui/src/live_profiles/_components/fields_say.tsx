// ui/src/live_profiles/_components/fields_say.tsx - the form of "tts.say": the text to speak with
// its variables, the voice preset and how it shares the voice with other speech.
import { type FieldsProps, FieldsInput } from "./fields_input";

export function FieldsSay(props: FieldsProps) {
  return (
    <div class="qv-lp-fields-say" data-testid="lp-fields-say">
      <FieldsInput {...props} />
    </div>
  );
}
