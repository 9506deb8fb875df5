// ui/src/live_profiles/_components/trigger_step.tsx - the open rule's name and switch, what sets it
// off (a gift, any gift, a comment, every so many likes, a follow, share, subscription or join),
// how often one event runs it, and its pauses.
import { useT } from "../../shared/i18n_context";
import { type Issue, issuesAt } from "../issues";
import {
  type CommentMatch,
  kCommentMatches,
  kTriggerTypes,
  type RepeatMode,
  type Rule,
  type Trigger,
} from "../templates";
import { LabelledSelect, NumberField, Problems } from "./bits";
import type { Wizard } from "./wizard_state";

export interface TriggerStepProps {
  wizard: Wizard;
  rule: Rule;
  index: number;
  issues: Issue[];
}

const kRepeatModes: readonly RepeatMode[] = ["once", "per_unit"];

function TriggerMembers({
  trigger,
  edit,
  issues,
}: {
  trigger: Trigger;
  edit(patch: Partial<Trigger>): void;
  issues: Issue[];
}) {
  const t = useT();
  const at = (member: string) => issues.filter((issue) => issue.field === `trigger/${member}`);
  const counts = (min_count: number, min_diamonds: number) => (
    <>
      <NumberField
        id="lp-trigger-min-count"
        label={t("agent:live_profiles.trigger.min_count")}
        value={min_count}
        min={0}
        max={1_000_000_000}
        onChange={(value) => edit({ min_count: value })}
      />
      <NumberField
        id="lp-trigger-min-diamonds"
        label={t("agent:live_profiles.trigger.min_diamonds")}
        value={min_diamonds}
        min={0}
        max={1_000_000_000}
        onChange={(value) => edit({ min_diamonds: value })}
      />
    </>
  );
  switch (trigger.type) {
    case "gift":
      return (
        <>
          <div class="qv-field">
            <label for="lp-trigger-gift">{t("agent:live_profiles.trigger.gift_id")}</label>
            <input
              id="lp-trigger-gift"
              inputMode="numeric"
              value={trigger.gift_id}
              onInput={(e) => edit({ gift_id: e.currentTarget.value.trim() })}
            />
            <Problems issues={at("gift_id")} field="gift_id" />
          </div>
          {counts(trigger.min_count, trigger.min_diamonds)}
        </>
      );
    case "any_gift":
      return counts(trigger.min_count, trigger.min_diamonds);
    case "comment":
      return (
        <>
          <LabelledSelect
            label={t("agent:live_profiles.trigger.match")}
            value={trigger.match}
            options={kCommentMatches.map((value) => ({
              value,
              label: t(`agent:live_profiles.trigger.match_${value}`),
            }))}
            onChange={(value) => edit({ match: value as CommentMatch })}
            testId="lp-trigger-match"
          />
          <div class="qv-field">
            <label for="lp-trigger-text">{t("agent:live_profiles.trigger.text")}</label>
            <input id="lp-trigger-text" value={trigger.text} onInput={(e) => edit({ text: e.currentTarget.value })} />
            <Problems issues={at("text")} field="text" />
          </div>
          <label class="qv-check">
            <input
              type="checkbox"
              checked={trigger.case_sensitive}
              onChange={(e) => edit({ case_sensitive: e.currentTarget.checked })}
            />
            {t("agent:live_profiles.trigger.case_sensitive")}
          </label>
        </>
      );
    case "likes_every_n":
      return (
        <NumberField
          id="lp-trigger-n"
          label={t("agent:live_profiles.trigger.n")}
          value={trigger.n}
          min={1}
          max={1_000_000_000}
          onChange={(value) => edit({ n: value })}
        />
      );
    default:
      return null;
  }
}

export function TriggerStep({ wizard, rule, index, issues }: TriggerStepProps) {
  const t = useT();
  const mine = issuesAt(issues, index).filter((issue) => issue.action === null);
  const at = (member: string) => mine.filter((issue) => issue.field === member);
  const gift = rule.trigger.type === "gift" || rule.trigger.type === "any_gift";
  return (
    <section class="qv-lp-step" data-testid="lp-trigger-step">
      <div class="qv-field">
        <label for="lp-rule-name">{t("agent:live_profiles.trigger.rule_name")}</label>
        <input
          id="lp-rule-name"
          value={rule.name}
          maxLength={80}
          onInput={(e) => wizard.editRule(index, { name: e.currentTarget.value })}
        />
        <Problems issues={at("name")} field="rule-name" />
      </div>
      <label class="qv-check">
        <input
          type="checkbox"
          data-testid="lp-rule-enabled"
          checked={rule.enabled}
          onChange={(e) => wizard.editRule(index, { enabled: e.currentTarget.checked })}
        />
        {t("agent:live_profiles.trigger.enabled")}
      </label>
      <LabelledSelect
        label={t("agent:live_profiles.trigger.type")}
        value={rule.trigger.type}
        options={kTriggerTypes.map((value) => ({ value, label: t(`agent:live_profiles.trigger.types.${value}`) }))}
        onChange={(value) => wizard.setTriggerType(index, value as Trigger["type"])}
        testId="lp-trigger-type"
      />
      <TriggerMembers trigger={rule.trigger} edit={(patch) => wizard.editTrigger(index, patch)} issues={mine} />
      {gift && (
        <LabelledSelect
          label={t("agent:live_profiles.trigger.repeat")}
          value={rule.repeat.mode}
          options={kRepeatModes.map((value) => ({ value, label: t(`agent:live_profiles.trigger.repeat_${value}`) }))}
          onChange={(value) => wizard.editRule(index, { repeat: { ...rule.repeat, mode: value as RepeatMode } })}
          testId="lp-trigger-repeat"
        />
      )}
      <NumberField
        id="lp-rule-cooldown"
        label={t("agent:live_profiles.trigger.cooldown")}
        value={rule.cooldown_seconds}
        min={0}
        max={3600}
        onChange={(value) => wizard.editRule(index, { cooldown_seconds: value })}
      >
        <Problems issues={at("cooldown_seconds")} field="cooldown_seconds" />
      </NumberField>
      <NumberField
        id="lp-rule-cooldown-user"
        label={t("agent:live_profiles.trigger.cooldown_user")}
        value={rule.cooldown_user_seconds}
        min={0}
        max={3600}
        onChange={(value) => wizard.editRule(index, { cooldown_user_seconds: value })}
      >
        <Problems issues={at("cooldown_user_seconds")} field="cooldown_user_seconds" />
      </NumberField>
      <NumberField
        id="lp-rule-priority"
        label={t("agent:live_profiles.trigger.priority")}
        value={rule.priority}
        min={0}
        max={100}
        onChange={(value) => wizard.editRule(index, { priority: value })}
      >
        <Problems issues={at("priority")} field="priority" />
      </NumberField>
    </section>
  );
}
