// ui/src/live_profiles/_components/fields_input.tsx - the form of an action drawn straight from its
// catalogue entry: the mouse, typing and waiting actions, and the base of the other forms.
import type { Action, ActionSpec, ParamValue } from "../actions";
import type { Issue } from "../issues";
import { ParamField } from "./bits";

export interface FieldsProps {
  entry: ActionSpec;
  action: Action;
  onParam(key: string, value: ParamValue): void;
  // The agent's issues about this action.
  issues: Issue[];
  // The start of the fields' element ids.
  id: string;
}

export function FieldsInput({ entry, action, onParam, issues, id, skip = [] }: FieldsProps & { skip?: string[] }) {
  return (
    <div class="qv-lp-fields">
      {entry.fields
        .filter((field) => !skip.includes(field.key))
        .map((field) => (
          <ParamField
            key={field.key}
            id={`${id}-${field.key}`}
            field={field}
            value={action.params[field.key]}
            onChange={(value) => onParam(field.key, value)}
            issues={issues.filter((issue) => issue.field === field.key)}
          />
        ))}
    </div>
  );
}
