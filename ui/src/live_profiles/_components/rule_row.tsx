// ui/src/live_profiles/_components/rule_row.tsx - one rule of the profile in the editor's rule list:
// its name, what sets it off and how many actions it runs, with open, test fire and remove.
import { useT } from "../../shared/i18n_context";
import type { Issue } from "../issues";
import type { Rule } from "../templates";

export interface RuleRowProps {
  rule: Rule;
  issues: Issue[];
  // Test fire waits for a saved profile without changes.
  canTest: boolean;
  // The test fire of this rule counts down: the seconds left, or null while it is getting ready.
  countdown: number | null | undefined;
  open(): void;
  test(): void;
  cancelTest(): void;
  remove(): void;
}

export function RuleRow({ rule, issues, canTest, countdown, open, test, cancelTest, remove }: RuleRowProps) {
  const t = useT();
  return (
    <li class="qv-lp-rule" data-testid="lp-rule" data-rule-id={rule.rule_id} data-invalid={issues.length > 0}>
      <div class="qv-lp-card-head">
        <strong>{rule.name === "" ? t("agent:live_profiles.card.unnamed") : rule.name}</strong>
        {!rule.enabled && <span class="qv-pill">{t("agent:live_profiles.editor.rule_off")}</span>}
        {issues.length > 0 && (
          <span class="qv-pill qv-pill-warn">
            {t("agent:live_profiles.editor.rule_issues", { count: issues.length })}
          </span>
        )}
      </div>
      <p class="qv-muted">
        {t(`agent:live_profiles.trigger.types.${rule.trigger.type}`)}
        {" · "}
        {t("agent:live_profiles.editor.action_count", { count: rule.actions.length })}
      </p>
      {countdown !== undefined && (
        <p class="qv-actions" data-testid="lp-rule-countdown" data-seconds={countdown ?? ""}>
          <span>
            {countdown === null
              ? t("agent:live_profiles.test_fire.waiting")
              : t("agent:live_profiles.test_fire.countdown", { seconds: countdown })}
          </span>
          <button type="button" class="qv-button qv-button-quiet" onClick={cancelTest}>
            {t("agent:live_profiles.card.cancel")}
          </button>
        </p>
      )}
      <p class="qv-actions">
        <button type="button" class="qv-button qv-button-quiet" data-testid="lp-rule-open" onClick={open}>
          {t("agent:live_profiles.editor.open_rule")}
        </button>
        <button
          type="button"
          class="qv-button qv-button-quiet"
          data-testid="lp-rule-test"
          disabled={!canTest || countdown !== undefined}
          title={canTest ? undefined : t("agent:live_profiles.editor.test_needs_save")}
          onClick={test}
        >
          {t("agent:live_profiles.test_fire.fire")}
        </button>
        <button type="button" class="qv-button qv-button-quiet" data-testid="lp-rule-remove" onClick={remove}>
          {t("agent:live_profiles.editor.remove")}
        </button>
      </p>
    </li>
  );
}
