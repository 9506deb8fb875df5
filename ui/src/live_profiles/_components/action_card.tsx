// ui/src/live_profiles/_components/action_card.tsx - one action of a rule: its name, the buttons
// that move or remove it, and its form (the speech, sound and keys actions have their own; the
// others are drawn from the catalogue alone).
import { useT } from "../../shared/i18n_context";
import { type Action, actionSpec, type ParamValue, textKey } from "../actions";
import type { Issue } from "../issues";
import type { EditorIpc } from "../_hooks/ipc";
import type { DragItemProps } from "../_hooks/use_drag";
import { Problems } from "./bits";
import { FieldsInput } from "./fields_input";
import { FieldsKeys } from "./fields_keys";
import { FieldsSay } from "./fields_say";
import { FieldsSound } from "./fields_sound";

export interface ActionCardProps {
  action: Action;
  index: number;
  count: number;
  issues: Issue[];
  ipc: EditorIpc;
  drag: DragItemProps;
  onParam(key: string, value: ParamValue): void;
  move(to: number): void;
  remove(): void;
}

export function ActionCard({ action, index, count, issues, ipc, drag, onParam, move, remove }: ActionCardProps) {
  const t = useT();
  const entry = actionSpec(action.action_key);
  const id = `lp-action-${index}`;
  const props = entry && { entry, action, onParam, issues, id };
  return (
    <li class="qv-lp-action" data-testid="lp-action" data-action={action.action_key} {...drag}>
      <div class="qv-lp-card-head">
        <strong>
          <span class="qv-lp-grip" aria-hidden="true">
            ⠿{" "}
          </span>
          {index + 1}. {entry ? t(textKey(entry.label_key)) : action.action_key}
        </strong>
        <span class="qv-actions">
          <button
            type="button"
            class="qv-button qv-button-quiet"
            aria-label={t("agent:live_profiles.editor.move_up")}
            disabled={index === 0}
            onClick={() => move(index - 1)}
          >
            ↑
          </button>
          <button
            type="button"
            class="qv-button qv-button-quiet"
            aria-label={t("agent:live_profiles.editor.move_down")}
            disabled={index === count - 1}
            onClick={() => move(index + 1)}
          >
            ↓
          </button>
          <button type="button" class="qv-button qv-button-quiet" data-testid="lp-action-remove" onClick={remove}>
            {t("agent:live_profiles.editor.remove")}
          </button>
        </span>
      </div>
      {props === undefined ? (
        <p class="qv-notice">{t("agent:live_profiles.editor.unknown_action", { key: action.action_key })}</p>
      ) : action.action_key === "tts.say" ? (
        <FieldsSay {...props} />
      ) : action.action_key === "sound.play" ? (
        <FieldsSound {...props} ipc={ipc} />
      ) : action.action_key === "keys.press" ? (
        <FieldsKeys {...props} />
      ) : (
        <FieldsInput {...props} />
      )}
      <Problems
        issues={issues.filter((issue) => issue.field === null || !entry?.fields.some((f) => f.key === issue.field))}
        field={id}
      />
    </li>
  );
}
