// ui/src/live_profiles/_components/wizard_steps.tsx - the profile editor: the steps (the profile's
// own settings, its rules, the open rule's trigger and its actions), the save with the agent's
// issues placed on the steps, test fires of single rules once the profile is saved, leaving, which
// asks first while there are changes not saved, and what to do when the stored profile changed or
// went away meanwhile (without changes here, another computer's version is simply taken).
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { Dialog } from "../../components/ui/dialog";
import { FormError } from "../../shared/form/field";
import { useT } from "../../shared/i18n_context";
import { useStore } from "../../shared/store";
import { useEditorWatch, useStoredWatch } from "../_hooks/editor_watch";
import type { EditorIpc } from "../_hooks/ipc";
import { createSave } from "../_hooks/use_save";
import type { TestFireState } from "../_hooks/use_test_fire";
import { issuesAt, type Issue } from "../issues";
import { ActionsStep } from "./actions_step";
import { InputTab } from "./input_tab";
import { IssueList, LabelledSelect, NumberField, Problems } from "./bits";
import { RuleRow } from "./rule_row";
import { TriggerStep } from "./trigger_step";
import { createWizard, kSteps, type ProfileDoc, readDoc, type TtsPolicy, type Wizard } from "./wizard_state";

const kPolicies: readonly TtsPolicy[] = ["wait", "interrupt", "duck"];

function ProfileStep({
  wizard,
  doc,
  issues,
  ipc,
}: {
  wizard: Wizard;
  doc: ProfileDoc;
  issues: Issue[];
  ipc: EditorIpc;
}) {
  const t = useT();
  const at = (field: string) => issues.filter((issue) => issue.rule === null && issue.field === field);
  return (
    <section class="qv-lp-step" data-testid="lp-profile-step">
      <div class="qv-field">
        <label for="lp-profile-name">{t("agent:live_profiles.editor.name")}</label>
        <input
          id="lp-profile-name"
          value={doc.name}
          maxLength={80}
          aria-invalid={doc.name.trim() === "" || at("name").length > 0}
          onInput={(e) => wizard.edit({ name: e.currentTarget.value })}
        />
        <Problems
          issues={at("name")}
          local={doc.name.trim() === "" ? t("agent:live_profiles.editor.required") : null}
          field="name"
        />
      </div>
      <LabelledSelect
        label={t("agent:live_profiles.editor.tts_policy")}
        value={doc.tts_policy}
        options={kPolicies.map((value) => ({ value, label: t(`agent:live_profiles.options.policy.${value}`) }))}
        onChange={(value) => wizard.edit({ tts_policy: value as TtsPolicy })}
        testId="lp-profile-policy"
      />
      <NumberField
        id="lp-profile-cooldown"
        label={t("agent:live_profiles.editor.global_cooldown")}
        value={doc.global_cooldown_ms}
        min={0}
        max={600_000}
        onChange={(value) => wizard.edit({ global_cooldown_ms: value })}
      >
        <Problems issues={at("global_cooldown_ms")} field="global_cooldown_ms" />
      </NumberField>
      <InputTab wizard={wizard} input={doc.input} ipc={ipc} issues={issues.filter((issue) => issue.rule === null)} />
    </section>
  );
}

export interface EditorProps {
  // The document to edit, and the stored one it came from (none for a new profile).
  doc: ProfileDoc;
  saved: ProfileDoc | null;
  ipc: EditorIpc;
  testFire: TestFireState;
  fire(profileId: string, ruleId: string): void;
  cancelFire(): void;
  close(): void;
}

export function Editor({ doc: initial, saved: initialSaved, ipc, testFire, fire, cancelFire, close }: EditorProps) {
  const t = useT();
  const wizard = useMemo(() => createWizard(initial), []);
  const saver = useMemo(() => createSave(ipc), [ipc]);
  const { doc, step, rule } = useStore(wizard.state);
  const save = useStore(saver.state);
  const [saved, setSaved] = useState(initialSaved);
  const [leaving, setLeaving] = useState(false);
  const watch = useEditorWatch(doc, saved);
  const { ipc: raw } = useServices();
  const current = useRef({ id: doc.profile_id, saved });
  current.current = { id: doc.profile_id, saved };
  const { watch: storedWatch, stored } = useStoredWatch(raw, ipc, {
    profileId: () => current.current.id,
    saved: () => current.current.saved,
    saving: () => saver.state.get().busy,
    read: readDoc,
  });
  const take = (next: ProfileDoc | null) => {
    if (next !== null) wizard.replace(next);
    setSaved(next);
    storedWatch.settle();
  };
  useEffect(() => {
    if (stored.kind === "changed" && !watch.unsaved) take(stored.doc);
  }, [stored, watch.unsaved]);
  const open = rule === null ? undefined : doc.rules[rule];
  const issues = save.issues;
  const stepIssues = (s: (typeof kSteps)[number]) =>
    s === "profile"
      ? issues.filter((issue) => issue.rule === null).length
      : s === "rules"
        ? issues.filter((issue) => issue.rule !== null).length
        : rule === null
          ? 0
          : issuesAt(issues, rule).filter(
              (issue) => (s === "actions") === (issue.field === "actions" || issue.action !== null),
            ).length;
  const onSave = async () => {
    const stored = await saver.save(doc);
    if (stored === null) return;
    wizard.replace(stored);
    setSaved(stored);
  };
  const countdown = (ruleId: string) =>
    testFire.profile_id === doc.profile_id && testFire.rule_id === ruleId
      ? testFire.remaining_ms === null
        ? null
        : Math.ceil(testFire.remaining_ms / 1000)
      : undefined;
  const canTest = saved !== null && !watch.unsaved && testFire.profile_id === null;
  return (
    <section class="qv-lp-editor" data-testid="lp-editor" data-unsaved={watch.unsaved} data-profile-id={doc.profile_id}>
      <div class="qv-lp-card-head">
        <h2>{doc.name.trim() === "" ? t("agent:live_profiles.card.unnamed") : doc.name}</h2>
        {watch.unsaved && (
          <span class="qv-pill qv-pill-warn" data-testid="lp-unsaved">
            {t("agent:live_profiles.editor.unsaved")}
          </span>
        )}
      </div>
      {stored.kind === "changed" && watch.unsaved && (
        <div class="qv-notice" role="alert" data-testid="lp-stored-changed">
          <p>{t("agent:live_profiles.editor.stored_changed")}</p>
          <p class="qv-actions">
            <button type="button" class="qv-button" data-testid="lp-stored-load" onClick={() => take(stored.doc)}>
              {t("agent:live_profiles.editor.stored_load")}
            </button>
            <button
              type="button"
              class="qv-button qv-button-quiet"
              data-testid="lp-stored-keep"
              onClick={() => {
                setSaved(stored.doc);
                storedWatch.settle();
              }}
            >
              {t("agent:live_profiles.editor.stored_keep")}
            </button>
          </p>
        </div>
      )}
      {stored.kind === "deleted" && (
        <div class="qv-notice" role="alert" data-testid="lp-stored-deleted">
          <p>{t("agent:live_profiles.editor.stored_deleted")}</p>
          <button
            type="button"
            class="qv-button"
            data-testid="lp-stored-as-new"
            onClick={() => {
              wizard.edit({ profile_id: "", profile_version: 0 });
              take(null);
            }}
          >
            {t("agent:live_profiles.editor.stored_as_new")}
          </button>
        </div>
      )}
      <nav class="qv-lp-steps" aria-label={t("agent:live_profiles.editor.steps")}>
        {kSteps.map((s, i) => (
          <button
            key={s}
            type="button"
            class="qv-button qv-button-quiet"
            data-testid={`lp-step-${s}`}
            aria-current={s === step ? "step" : undefined}
            disabled={(s === "trigger" || s === "actions") && open === undefined}
            onClick={() => wizard.go(s)}
          >
            {i + 1}. {t(`agent:live_profiles.editor.step.${s}`)}
            {stepIssues(s) > 0 && <span class="qv-pill qv-pill-warn"> {stepIssues(s)}</span>}
          </button>
        ))}
      </nav>
      {step === "profile" && <ProfileStep wizard={wizard} doc={doc} issues={issues} ipc={ipc} />}
      {step === "rules" && (
        <section class="qv-lp-step" data-testid="lp-rules-step">
          {doc.rules.length === 0 && <p class="qv-muted">{t("agent:live_profiles.editor.no_rules")}</p>}
          <Problems issues={issues.filter((issue) => issue.path === "/rules")} field="rules" />
          <ul class="qv-lp-rules">
            {doc.rules.map((r, i) => (
              <RuleRow
                key={r.rule_id === "" ? i : r.rule_id}
                rule={r}
                issues={issuesAt(issues, i)}
                canTest={canTest}
                countdown={countdown(r.rule_id)}
                open={() => wizard.openRule(i)}
                test={() => fire(doc.profile_id, r.rule_id)}
                cancelTest={cancelFire}
                remove={() => wizard.removeRule(i)}
              />
            ))}
          </ul>
          <button
            type="button"
            class="qv-button"
            data-testid="lp-rule-add"
            onClick={() => wizard.addRule(t("agent:live_profiles.editor.new_rule", { n: doc.rules.length + 1 }))}
          >
            {t("agent:live_profiles.editor.add_rule")}
          </button>
          <FormError error={testFire.error} />
        </section>
      )}
      {step === "trigger" && open !== undefined && rule !== null && (
        <TriggerStep wizard={wizard} rule={open} index={rule} issues={issues} />
      )}
      {step === "actions" && open !== undefined && rule !== null && (
        <ActionsStep wizard={wizard} rule={open} index={rule} issues={issues} ipc={ipc} />
      )}
      <FormError error={save.error} />
      <IssueList issues={issues} ruleName={(index) => doc.rules[index]?.name || String(index + 1)} />
      <p class="qv-actions qv-lp-editor-foot">
        {step !== "profile" && (
          <button
            type="button"
            class="qv-button qv-button-quiet"
            onClick={() => wizard.go(kSteps[kSteps.indexOf(step) - 1] ?? "profile")}
          >
            {t("agent:live_profiles.editor.back")}
          </button>
        )}
        {(step === "profile" || step === "trigger") && (
          <button
            type="button"
            class="qv-button qv-button-quiet"
            data-testid="lp-step-next"
            onClick={() => wizard.go(step === "profile" ? "rules" : "actions")}
          >
            {t("agent:live_profiles.editor.next")}
          </button>
        )}
        <button
          type="button"
          class="qv-button"
          data-testid="lp-save"
          disabled={save.busy}
          onClick={() => void onSave()}
        >
          {save.busy ? t("agent:live_profiles.editor.saving") : t("agent:live_profiles.editor.save")}
        </button>
        <button
          type="button"
          class="qv-button qv-button-quiet"
          data-testid="lp-close"
          onClick={() => watch.leave(() => setLeaving(true), close)}
        >
          {t("agent:live_profiles.editor.close")}
        </button>
      </p>
      <Dialog
        open={leaving}
        title={t("agent:live_profiles.editor.leave_title")}
        onClose={() => setLeaving(false)}
        testId="lp-leave"
      >
        <p>{t("agent:live_profiles.editor.leave_text")}</p>
        <p class="qv-actions">
          <button type="button" class="qv-button" data-testid="lp-leave-confirm" onClick={close}>
            {t("agent:live_profiles.editor.leave")}
          </button>
          <button type="button" class="qv-button qv-button-quiet" data-autofocus onClick={() => setLeaving(false)}>
            {t("agent:live_profiles.editor.keep_editing")}
          </button>
        </p>
      </Dialog>
    </section>
  );
}
