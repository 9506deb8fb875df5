// ui/src/live_profiles/_components/bits.tsx - the editor's small pieces: one action field drawn
// from its catalogue entry (text, number, choice, switch, duration, keys or file), a labelled
// number input, and the problems shown beside a field.
import type { ComponentChildren } from "preact";
import { useRef } from "preact/hooks";
import { Select, type SelectProps } from "../../components/ui/select";
import { useT } from "../../shared/i18n_context";
import { type FieldSpec, fieldProblem, type ParamValue, textKey } from "../actions";
import { type Issue, issueText } from "../issues";
import { insertVariable, kVariables } from "../vars";

// Every issue of a refused save, each with where it is (rule, action) for the ones placed there.
export function IssueList({ issues, ruleName }: { issues: Issue[]; ruleName(index: number): string }) {
  const t = useT();
  if (issues.length === 0) return null;
  return (
    <ul class="qv-lp-issues" data-testid="lp-issues">
      {issues.map((issue, i) => {
        const where = [
          issue.rule === null ? null : t("agent:live_profiles.editor.issue_rule", { name: ruleName(issue.rule) }),
          issue.action === null ? null : t("agent:live_profiles.editor.issue_action", { n: issue.action + 1 }),
        ].filter((part): part is string => part !== null);
        return (
          <li key={i} data-path={issue.path}>
            {where.length > 0 && <strong>{where.join(" · ")}: </strong>}
            {issueText(t, issue)}
          </li>
        );
      })}
    </ul>
  );
}

export function Problems({ issues, local, field }: { issues: Issue[]; local?: string | null; field: string }) {
  const t = useT();
  if (issues.length === 0 && (local === null || local === undefined)) return null;
  return (
    <span class="qv-field-error" data-field={field}>
      {[...(local ? [local] : []), ...issues.map((issue) => issueText(t, issue))].join(" ")}
    </span>
  );
}

// A choice with its label shown above it (the list button carries the same label for readers).
export function LabelledSelect(props: SelectProps & { children?: ComponentChildren }) {
  const { children, ...select } = props;
  return (
    <div class="qv-field">
      <span class="qv-field-label" aria-hidden="true">
        {select.label}
      </span>
      <Select {...select} />
      {children}
    </div>
  );
}

export interface NumberFieldProps {
  id: string;
  label: string;
  value: number;
  min: number;
  max: number;
  onChange(value: number): void;
  children?: ComponentChildren;
}

// A whole number within `min`..`max`; what is typed outside that is kept and marked.
export function NumberField({ id, label, value, min, max, onChange, children }: NumberFieldProps) {
  const t = useT();
  const bad = !Number.isInteger(value) || value < min || value > max;
  return (
    <div class="qv-field">
      <label for={id}>{label}</label>
      <input
        id={id}
        type="number"
        min={min}
        max={max}
        step={1}
        value={Number.isFinite(value) ? value : ""}
        aria-invalid={bad}
        onInput={(event) => {
          const raw = (event.currentTarget as HTMLInputElement).value;
          onChange(raw.trim() === "" ? Number.NaN : Number(raw));
        }}
      />
      {bad && (
        <span class="qv-field-error" data-field={id}>
          {t("agent:live_profiles.editor.range", { min, max })}
        </span>
      )}
      {children}
    </div>
  );
}

export interface ParamFieldProps {
  field: FieldSpec;
  value: ParamValue | undefined;
  onChange(value: ParamValue): void;
  // The agent's issues about this field.
  issues: Issue[];
  id: string;
}

export function ParamField({ field, value, onChange, issues, id }: ParamFieldProps) {
  const t = useT();
  const input = useRef<HTMLInputElement>(null);
  const problem = fieldProblem(field, value);
  const local = problem === null ? null : t(problem.key, problem.vars);
  const label = t(textKey(field.label_key));
  const help = <p class="qv-muted qv-help">{t(textKey(field.help_key))}</p>;
  const invalid = local !== null || issues.length > 0;
  const problems = <Problems issues={issues} local={local} field={`${id}`} />;
  if (field.type === "select") {
    return (
      <div data-param={field.key}>
        <LabelledSelect
          label={label}
          value={String(value ?? field.default)}
          options={field.options.map((option) => ({ value: option.value, label: t(textKey(option.label_key)) }))}
          onChange={onChange}
          testId={id}
        >
          {help}
          {problems}
        </LabelledSelect>
      </div>
    );
  }
  if (field.type === "toggle") {
    return (
      <div class="qv-field" data-param={field.key}>
        <label class="qv-check">
          <input id={id} type="checkbox" checked={value === true} onChange={(e) => onChange(e.currentTarget.checked)} />
          {label}
        </label>
        {help}
        {problems}
      </div>
    );
  }
  if (field.type === "number" || field.type === "duration") {
    const [min, max] = field.type === "number" ? [field.min, field.max] : [field.min_ms, field.max_ms];
    return (
      <div class="qv-field" data-param={field.key}>
        <label for={id}>{field.type === "duration" ? t("agent:live_profiles.editor.in_ms", { label }) : label}</label>
        <input
          id={id}
          type="number"
          min={min}
          max={max}
          step={field.type === "number" ? field.step : 1}
          value={typeof value === "number" && Number.isFinite(value) ? value : ""}
          aria-invalid={invalid}
          onInput={(event) => {
            const raw = event.currentTarget.value;
            onChange(raw.trim() === "" ? "" : Number(raw));
          }}
        />
        {help}
        {problems}
      </div>
    );
  }
  const text = typeof value === "string" ? value : "";
  const variables = field.type === "text" && field.variables;
  return (
    <div class="qv-field" data-param={field.key}>
      <label for={id}>{label}</label>
      <input
        id={id}
        ref={input}
        type="text"
        value={text}
        maxLength={field.max_length}
        aria-invalid={invalid}
        onInput={(event) => onChange(event.currentTarget.value)}
      />
      {variables && (
        <p class="qv-lp-vars" aria-label={t("agent:live_profiles.editor.variables")}>
          {kVariables.map((name) => (
            <button
              key={name}
              type="button"
              class="qv-button qv-button-quiet qv-chip"
              onClick={() => {
                const at = input.current?.selectionStart ?? text.length;
                onChange(insertVariable(text, at, name).text);
              }}
            >
              {`{${name}}`}
            </button>
          ))}
        </p>
      )}
      {help}
      {problems}
    </div>
  );
}
