// ui/src/live_profiles/_components/actions_step.tsx - the actions of the open rule, in the order
// they run: each one's form, dragged or moved into place, and a new action of any catalogue kind
// added at the end (up to ten).
import { useState } from "preact/hooks";
import { useT } from "../../shared/i18n_context";
import { kCatalog, textKey } from "../actions";
import { type Issue, issuesAt } from "../issues";
import type { EditorIpc } from "../_hooks/ipc";
import { useDrag } from "../_hooks/use_drag";
import type { Rule } from "../templates";
import { ActionCard } from "./action_card";
import { LabelledSelect, Problems } from "./bits";
import type { Wizard } from "./wizard_state";

export const kMaxActions = 10;

export interface ActionsStepProps {
  wizard: Wizard;
  rule: Rule;
  index: number;
  issues: Issue[];
  ipc: EditorIpc;
}

export function ActionsStep({ wizard, rule, index, issues, ipc }: ActionsStepProps) {
  const t = useT();
  const [kind, setKind] = useState(kCatalog[0]?.action_key ?? "wait");
  const drag = useDrag((from, to) => wizard.moveAction(index, from, to));
  const mine = issuesAt(issues, index);
  const full = rule.actions.length >= kMaxActions;
  return (
    <section class="qv-lp-step" data-testid="lp-actions-step">
      <h3>{t("agent:live_profiles.editor.actions_title", { name: rule.name })}</h3>
      {rule.actions.length === 0 && <p class="qv-muted">{t("agent:live_profiles.editor.no_actions")}</p>}
      <Problems issues={mine.filter((issue) => issue.action === null && issue.field === "actions")} field="actions" />
      <ol class="qv-lp-actions" data-testid="lp-actions">
        {rule.actions.map((action, j) => (
          <ActionCard
            key={`${j}-${action.action_key}`}
            action={action}
            index={j}
            count={rule.actions.length}
            issues={mine.filter((issue) => issue.action === j)}
            ipc={ipc}
            drag={drag(j)}
            onParam={(key, value) => wizard.setParam(index, j, key, value)}
            move={(to) => wizard.moveAction(index, j, to)}
            remove={() => wizard.removeAction(index, j)}
          />
        ))}
      </ol>
      <div class="qv-lp-add-action">
        <LabelledSelect
          label={t("agent:live_profiles.editor.action_kind")}
          value={kind}
          options={kCatalog.map((entry) => ({ value: entry.action_key, label: t(textKey(entry.label_key)) }))}
          onChange={setKind}
          testId="lp-action-kind"
        />
        <button
          type="button"
          class="qv-button"
          data-testid="lp-action-add"
          disabled={full}
          onClick={() => wizard.addAction(index, kind)}
        >
          {t("agent:live_profiles.editor.add_action")}
        </button>
        {full && <p class="qv-muted">{t("agent:live_profiles.editor.actions_full", { max: kMaxActions })}</p>}
      </div>
    </section>
  );
}
