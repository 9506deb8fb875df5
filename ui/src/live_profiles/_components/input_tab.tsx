// ui/src/live_profiles/_components/input_tab.tsx - the profile's keyboard and mouse: whether its
// rules may use them, the window they go to (with a detection of the window in front after a few
// seconds, time to switch to the game), and the limits that keep a flood of events in check.
import { useState } from "preact/hooks";
import { FormError } from "../../shared/form/field";
import { useT } from "../../shared/i18n_context";
import { type CommandError, toCommandError } from "../../shared/ipc";
import type { EditorIpc } from "../_hooks/ipc";
import type { Issue } from "../issues";
import { detectedValue, kTargetKinds, type TargetKind } from "../target";
import { LabelledSelect, NumberField, Problems } from "./bits";
import type { ProfileDoc, Wizard } from "./wizard_state";

// How long the detection waits before it looks at the window in front.
export const kDetectDelayMs = 5000;

type Limit = "max_actions_per_min" | "max_pending" | "stale_ms";
const kLimits: readonly [Limit, number, number][] = [
  ["max_actions_per_min", 0, 6000],
  ["max_pending", 10, 5000],
  ["stale_ms", 1000, 120000],
];

export interface InputTabProps {
  wizard: Wizard;
  input: ProfileDoc["input"];
  ipc: EditorIpc;
  // The agent's issues about the profile's own members.
  issues: Issue[];
}

export function InputTab({ wizard, input, ipc, issues }: InputTabProps) {
  const t = useT();
  const [detecting, setDetecting] = useState(false);
  const [missed, setMissed] = useState(false);
  const [error, setError] = useState<CommandError | null>(null);
  const at = (field: string) => issues.filter((issue) => issue.field === field);
  const set = (patch: Partial<ProfileDoc["input"]>) => wizard.edit({ input: { ...input, ...patch } });
  const target = input.target;
  const detect = async () => {
    setDetecting(true);
    setMissed(false);
    setError(null);
    try {
      const front = await ipc.detectTarget(kDetectDelayMs);
      const value = front === null ? null : detectedValue(target.kind, front);
      if (value === null) setMissed(true);
      else set({ target: { ...target, value } });
    } catch (raw) {
      setError(toCommandError(raw));
    }
    setDetecting(false);
  };
  return (
    <fieldset class="qv-lp-input" data-testid="lp-input-tab">
      <legend>{t("agent:live_profiles.editor.input_title")}</legend>
      <label class="qv-check">
        <input
          type="checkbox"
          data-testid="lp-input-enabled"
          checked={input.enabled}
          onChange={(e) => set({ enabled: e.currentTarget.checked })}
        />
        {t("agent:live_profiles.editor.input_enabled")}
      </label>
      {input.enabled && (
        <>
          <LabelledSelect
            label={t("agent:live_profiles.editor.target")}
            value={target.kind}
            options={kTargetKinds.map((value) => ({ value, label: t(`agent:live_profiles.editor.target_${value}`) }))}
            onChange={(value) => set({ target: { ...target, kind: value as TargetKind } })}
            testId="lp-target-kind"
          />
          {target.kind !== "any" && (
            <div class="qv-field">
              <label for="lp-target-value">{t(`agent:live_profiles.editor.target_value_${target.kind}`)}</label>
              <input
                id="lp-target-value"
                value={target.value}
                maxLength={260}
                aria-invalid={at("input/target/value").length > 0}
                onInput={(e) => set({ target: { ...target, value: e.currentTarget.value } })}
              />
              <Problems issues={at("input/target/value")} field="target" />
              <p class="qv-actions">
                <button
                  type="button"
                  class="qv-button qv-button-quiet"
                  data-testid="lp-target-detect"
                  disabled={detecting}
                  onClick={() => void detect()}
                >
                  {detecting
                    ? t("agent:live_profiles.editor.detecting", { seconds: kDetectDelayMs / 1000 })
                    : t("agent:live_profiles.editor.detect")}
                </button>
              </p>
              {missed && (
                <p class="qv-notice" data-testid="lp-target-missed">
                  {t("agent:live_profiles.editor.detect_missed")}
                </p>
              )}
              <FormError error={error} />
            </div>
          )}
          {kLimits.map(([key, min, max]) => (
            <NumberField
              key={key}
              id={`lp-input-${key}`}
              label={t(`agent:live_profiles.editor.${key}`)}
              value={input[key] as number}
              min={min}
              max={max}
              onChange={(value) => set({ [key]: value })}
            >
              <Problems issues={at(`input/${key}`)} field={`input-${key}`} />
            </NumberField>
          ))}
        </>
      )}
    </fieldset>
  );
}
