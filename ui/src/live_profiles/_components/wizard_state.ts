// ui/src/live_profiles/_components/wizard_state.ts - the profile editor's draft and where the
// editor is: the document being edited, the step shown, and the rule open in the trigger and
// action steps. Every change makes a new document; the members the editor does not know stay as
// they were read.
import { type Action, type ParamValue, newAction } from "../actions";
import { newRule, newTrigger, type Rule, type Trigger, type TriggerType } from "../templates";
import { createStore, type Store } from "../../shared/store";
import type { TargetKind } from "../target";

export type TtsPolicy = "wait" | "interrupt" | "duck";

export interface ProfileDoc {
  schema: string;
  profile_id: string;
  name: string;
  profile_version: number;
  games: string[];
  input: {
    enabled: boolean;
    target: { kind: TargetKind; value: string };
    max_actions_per_min: number;
    max_pending: number;
    stale_ms: number;
    [other: string]: unknown;
  };
  tts_policy: TtsPolicy;
  global_cooldown_ms: number;
  rules: Rule[];
  [other: string]: unknown;
}

export type Step = "profile" | "rules" | "trigger" | "actions";
export const kSteps: readonly Step[] = ["profile", "rules", "trigger", "actions"];

export interface WizardState {
  doc: ProfileDoc;
  step: Step;
  // The rule the trigger and action steps edit.
  rule: number | null;
}

export interface Wizard {
  state: Store<WizardState>;
  go(step: Step): void;
  // The document as stored: the editor goes on from it where it was.
  replace(doc: ProfileDoc): void;
  edit(patch: Partial<ProfileDoc>): void;
  addRule(name: string): void;
  openRule(index: number): void;
  removeRule(index: number): void;
  editRule(index: number, patch: Partial<Rule>): void;
  setTriggerType(index: number, type: TriggerType): void;
  editTrigger(index: number, patch: Partial<Trigger>): void;
  addAction(index: number, actionKey: string): void;
  setParam(index: number, action: number, key: string, value: ParamValue): void;
  removeAction(index: number, action: number): void;
  moveAction(index: number, from: number, to: number): void;
}

// `list` with the element at `from` moved to `to`; out-of-range positions change nothing.
export function moveItem<T>(list: readonly T[], from: number, to: number): T[] {
  const out = [...list];
  if (from < 0 || from >= list.length || to < 0 || to >= list.length || from === to) return out;
  const [item] = out.splice(from, 1);
  out.splice(to, 0, item as T);
  return out;
}

// The document as the editor keeps it: the arrays and objects it edits are made present.
export function readDoc(value: unknown): ProfileDoc {
  const v = (typeof value === "object" && value !== null ? value : {}) as Record<string, unknown>;
  const input = (typeof v.input === "object" && v.input !== null ? v.input : {}) as Partial<ProfileDoc["input"]>;
  return {
    ...v,
    schema: typeof v.schema === "string" ? v.schema : "live-profile/v1",
    profile_id: typeof v.profile_id === "string" ? v.profile_id : "",
    name: typeof v.name === "string" ? v.name : "",
    profile_version: typeof v.profile_version === "number" ? v.profile_version : 0,
    games: Array.isArray(v.games) ? v.games.filter((g): g is string => typeof g === "string") : [],
    input: {
      max_actions_per_min: 600,
      max_pending: 200,
      stale_ms: 15000,
      ...input,
      enabled: input.enabled === true,
      target: input.target ?? { kind: "any", value: "" },
    },
    tts_policy: (v.tts_policy as TtsPolicy) ?? "wait",
    global_cooldown_ms: typeof v.global_cooldown_ms === "number" ? v.global_cooldown_ms : 0,
    rules: Array.isArray(v.rules) ? (v.rules as Rule[]) : [],
  };
}

export function createWizard(doc: ProfileDoc): Wizard {
  const state = createStore<WizardState>({ doc, step: "profile", rule: null });
  const rules = (change: (rules: Rule[]) => Rule[]) =>
    state.update((s) => ({ ...s, doc: { ...s.doc, rules: change(s.doc.rules) } }));
  const rule = (index: number, change: (rule: Rule) => Rule) =>
    rules((list) => list.map((item, i) => (i === index ? change(item) : item)));
  const actions = (index: number, change: (actions: Action[]) => Action[]) =>
    rule(index, (r) => ({ ...r, actions: change(r.actions) }));
  return {
    state,
    go: (step) =>
      state.update((s) => ({
        ...s,
        step: s.rule === null && (step === "trigger" || step === "actions") ? "rules" : step,
      })),
    replace: (next) => state.update((s) => ({ ...s, doc: next })),
    edit: (patch) => state.update((s) => ({ ...s, doc: { ...s.doc, ...patch } })),
    addRule(name) {
      rules((list) => [...list, newRule(name)]);
      state.update((s) => ({ ...s, step: "trigger", rule: s.doc.rules.length - 1 }));
    },
    openRule: (index) => state.update((s) => ({ ...s, step: "trigger", rule: index })),
    removeRule(index) {
      rules((list) => list.filter((_, i) => i !== index));
      state.update((s) => ({ ...s, step: "rules", rule: null }));
    },
    editRule: (index, patch) => rule(index, (r) => ({ ...r, ...patch })),
    setTriggerType: (index, type) =>
      rule(index, (r) => (r.trigger.type === type ? r : { ...r, trigger: newTrigger(type) })),
    editTrigger: (index, patch) => rule(index, (r) => ({ ...r, trigger: { ...r.trigger, ...patch } as Trigger })),
    addAction: (index, actionKey) => actions(index, (list) => [...list, newAction(actionKey)]),
    setParam: (index, action, key, value) =>
      actions(index, (list) =>
        list.map((item, j) => (j === action ? { ...item, params: { ...item.params, [key]: value } } : item)),
      ),
    removeAction: (index, action) => actions(index, (list) => list.filter((_, j) => j !== action)),
    moveAction: (index, from, to) => actions(index, (list) => moveItem(list, from, to)),
  };
}
