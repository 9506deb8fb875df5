// ui/src/rules-editor-core/index.ts - operations on a game's rules and their actions, the size
// the back end measures, template variables and sample events for tests and previews.
//
// Rules are plain JSON values handed to the back end as they are; every operation returns a new
// list and leaves its input alone. A rule is {rule_id, name, enabled, priority, cooldown_seconds,
// trigger, actions}; an action is {action_key, params}.

export type TriggerType =
  | "gift"
  | "any_gift"
  | "comment"
  | "likes_every_n"
  | "follow"
  | "share"
  | "subscribe"
  | "join";

export const kTriggerTypes: readonly TriggerType[] = [
  "gift",
  "any_gift",
  "comment",
  "likes_every_n",
  "follow",
  "share",
  "subscribe",
  "join",
];

export type ParamValue = boolean | number | string;

export interface RuleAction {
  action_key: string;
  params: Record<string, ParamValue>;
}

export interface Trigger {
  type: TriggerType;
  [member: string]: unknown;
}

export interface Rule {
  rule_id: string;
  name: string;
  enabled: boolean;
  priority: number;
  cooldown_seconds: number;
  trigger: Trigger;
  actions: RuleAction[];
}

// The bound of the rules and of a test event, in bytes of compact JSON (the bound itself passes).
export const kMaxPayloadBytes = 1_048_576;

// The UTF-8 length of `value`'s compact JSON, as the back end counts it.
export function compactBytes(value: unknown): number {
  return new TextEncoder().encode(JSON.stringify(value) ?? "null").length;
}

export function overLimit(value: unknown): boolean {
  return compactBytes(value) > kMaxPayloadBytes;
}

// A trigger of `type` with its members at their starting values.
export function defaultTrigger(type: TriggerType): Trigger {
  switch (type) {
    case "gift":
      return { type, gift_id: "", min_count: 1, min_diamonds: 0 };
    case "any_gift":
      return { type, min_count: 1, min_diamonds: 0 };
    case "comment":
      return { type, match: "contains", text: "", case_sensitive: false };
    case "likes_every_n":
      return { type, n: 100 };
    default:
      return { type };
  }
}

// An id not taken by any rule of `rules`: "r1", "r2", ...
export function nextRuleId(rules: readonly Rule[]): string {
  const taken = new Set(rules.map((rule) => rule.rule_id));
  let n = 1;
  while (taken.has(`r${n}`)) n += 1;
  return `r${n}`;
}

export function newRule(rules: readonly Rule[], name: string, type: TriggerType = "follow"): Rule {
  return {
    rule_id: nextRuleId(rules),
    name,
    enabled: true,
    priority: 0,
    cooldown_seconds: 0,
    trigger: defaultTrigger(type),
    actions: [],
  };
}

export function addRule(rules: readonly Rule[], rule: Rule): Rule[] {
  return [...rules, rule];
}

export function replaceRule(rules: readonly Rule[], rule: Rule): Rule[] {
  return rules.map((current) => (current.rule_id === rule.rule_id ? rule : current));
}

export function removeRule(rules: readonly Rule[], ruleId: string): Rule[] {
  return rules.filter((rule) => rule.rule_id !== ruleId);
}

// Moves the rule by `offset` places, clamped to the list's ends.
export function moveRule(rules: readonly Rule[], ruleId: string, offset: number): Rule[] {
  const from = rules.findIndex((rule) => rule.rule_id === ruleId);
  if (from < 0) return [...rules];
  const to = Math.min(rules.length - 1, Math.max(0, from + offset));
  const out = [...rules];
  const [moved] = out.splice(from, 1);
  out.splice(to, 0, moved);
  return out;
}

// A copy right after the original, with a new id.
export function duplicateRule(rules: readonly Rule[], ruleId: string, name: string): Rule[] {
  const at = rules.findIndex((rule) => rule.rule_id === ruleId);
  if (at < 0) return [...rules];
  const copy: Rule = structuredClone(rules[at]);
  copy.rule_id = nextRuleId(rules);
  copy.name = name;
  const out = [...rules];
  out.splice(at + 1, 0, copy);
  return out;
}

export function setTriggerType(rule: Rule, type: TriggerType): Rule {
  return rule.trigger.type === type ? rule : { ...rule, trigger: defaultTrigger(type) };
}

export function addAction(rule: Rule, actionKey: string, params: Record<string, ParamValue> = {}): Rule {
  return { ...rule, actions: [...rule.actions, { action_key: actionKey, params: { ...params } }] };
}

export function removeAction(rule: Rule, index: number): Rule {
  return { ...rule, actions: rule.actions.filter((_, i) => i !== index) };
}

export function setActionParam(rule: Rule, index: number, name: string, value: ParamValue): Rule {
  return {
    ...rule,
    actions: rule.actions.map((action, i) =>
      i === index ? { ...action, params: { ...action.params, [name]: value } } : action,
    ),
  };
}

// The template variables a trigger's events carry, written "{{name}}" inside action texts.
export function triggerVariables(type: TriggerType): string[] {
  const viewer = ["nickname", "unique_id"];
  switch (type) {
    case "gift":
    case "any_gift":
      return [...viewer, "gift_name", "gift_count", "diamonds"];
    case "comment":
      return [...viewer, "comment"];
    case "likes_every_n":
      return [...viewer, "likes", "total_likes"];
    default:
      return viewer;
  }
}

// `text` with "{{name}}" put in place of the selection from `start` to `end`; the caret goes after it.
export function insertVariable(text: string, start: number, end: number, name: string): { text: string; caret: number } {
  const from = Math.max(0, Math.min(start, text.length));
  const to = Math.max(from, Math.min(end, text.length));
  const token = `{{${name}}}`;
  return { text: text.slice(0, from) + token + text.slice(to), caret: from + token.length };
}

// The names of the variables a text uses, in order of first use.
export function usedVariables(text: string): string[] {
  const out: string[] = [];
  for (const match of text.matchAll(/\{\{\s*([A-Za-z0-9_]+)\s*\}\}/g)) {
    if (!out.includes(match[1])) out.push(match[1]);
  }
  return out;
}

// A live event of the kind the trigger reacts to, for previews and test events.
export function sampleEvent(trigger: Trigger): Record<string, unknown> {
  const user = { unique_id: "ana.streams", nickname: "Ana" };
  switch (trigger.type) {
    case "gift":
      return { type: "gift", user, gift: { gift_id: String(trigger.gift_id ?? "5655"), name: "Rose", count: 1, diamonds: 1 } };
    case "any_gift":
      return { type: "gift", user, gift: { gift_id: "5655", name: "Rose", count: 1, diamonds: 1 } };
    case "comment":
      return { type: "comment", user, comment: String(trigger.text ?? "") || "hola" };
    case "likes_every_n":
      return { type: "like", user, count: Number(trigger.n ?? 1), total_likes: Number(trigger.n ?? 1) };
    default:
      return { type: trigger.type, user };
  }
}

// The rules of a configuration document (its `rules` array), or an empty list.
export function rulesOf(config: unknown): Rule[] {
  if (typeof config !== "object" || config === null) return [];
  const rules = (config as Record<string, unknown>).rules;
  return Array.isArray(rules) ? (rules as Rule[]) : [];
}
