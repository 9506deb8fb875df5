// ui/src/live_profiles/actions.ts - the seven actions a rule can run, as data: each action's
// parameter fields with their types, limits and defaults, from which the editor draws the action
// forms. The same catalogue the agent answers to `live_profiles_catalog`; a test holds the two
// together.

export type FieldType = "text" | "number" | "select" | "toggle" | "duration" | "keys" | "file";

interface FieldBase {
  key: string;
  required: boolean;
  default: string | number | boolean;
  label_key: string;
  help_key: string;
}

export type FieldSpec = FieldBase &
  (
    | { type: "text"; min_length: number; max_length: number; multiline: boolean; variables: boolean }
    | { type: "number"; integer: boolean; min: number; max: number; step: number }
    | { type: "select"; options: { value: string; label_key: string }[] }
    | { type: "toggle" }
    | { type: "duration"; min_ms: number; max_ms: number }
    | { type: "keys"; max_length: number }
    | { type: "file"; max_length: number; extensions: string[] }
  );

export type Resource = "tts" | "input" | "none";

export interface ActionSpec {
  action_key: string;
  label_key: string;
  resource: Resource;
  fields: FieldSpec[];
}

export type ParamValue = string | number | boolean;

export interface Action {
  action_key: string;
  params: Record<string, ParamValue>;
}

const kPrefix = "agent.live_profiles";

type Members<T> = T extends unknown ? Omit<T, keyof FieldBase> : never;

type Row = [key: string, members: Members<FieldSpec>, required: boolean, value: ParamValue];

// A select field is never required and its default is its first option.
const option = (key: string, values: string[]): Row => [
  key,
  { type: "select", options: values.map((value) => ({ value, label_key: `${kPrefix}.options.${key}.${value}` })) },
  false,
  values[0] ?? "",
];

// Every action ends with the field "start": after the previous action, or with it.
function catalogEntry(action_key: string, resource: Resource, rows: Row[]): ActionSpec {
  const id = action_key.replaceAll(".", "_");
  const fields = [...rows, option("start", ["after_previous", "with_previous"])].map(
    ([key, members, required, value]): FieldSpec => {
      const label_key = `${kPrefix}.actions.${id}.${key}`;
      return { key, ...members, required, default: value, label_key, help_key: `${label_key}_help` } as FieldSpec;
    },
  );
  return { action_key, label_key: `${kPrefix}.actions.${id}.name`, resource, fields };
}

const text = (min_length: number, max_length: number, variables: boolean): Members<FieldSpec> => ({
  type: "text",
  min_length,
  max_length,
  multiline: false,
  variables,
});
const integer = (min: number, max: number): Members<FieldSpec> => ({
  type: "number",
  integer: true,
  min,
  max,
  step: 1,
});
const duration = (min_ms: number, max_ms: number): Members<FieldSpec> => ({ type: "duration", min_ms, max_ms });
const kPolicies = ["default", "wait", "interrupt", "duck"];

export const kCatalog: readonly ActionSpec[] = [
  catalogEntry("tts.say", "tts", [
    ["text", text(1, 200, true), true, ""],
    ["preset_id", text(0, 100, false), false, ""],
    option("policy", kPolicies),
  ]),
  catalogEntry("sound.play", "tts", [
    ["file", { type: "file", max_length: 1024, extensions: ["wav", "mp3", "ogg"] }, true, ""],
    ["volume", integer(0, 100), false, 80],
    option("policy", kPolicies),
  ]),
  catalogEntry("keys.press", "input", [
    ["keys", { type: "keys", max_length: 200 }, true, ""],
    ["times", integer(1, 1000), false, 1],
    ["interval_ms", duration(0, 60000), false, 100],
    ["hold_ms", duration(10, 60000), false, 40],
  ]),
  catalogEntry("mouse.click", "input", [
    option("button", ["left", "right", "middle"]),
    ["x", integer(-100000, 100000), false, -1],
    ["y", integer(-100000, 100000), false, -1],
    ["clicks", integer(1, 100), false, 1],
    ["interval_ms", duration(0, 60000), false, 100],
    ["hold_ms", duration(10, 60000), false, 40],
  ]),
  catalogEntry("mouse.move", "input", [
    ["x", integer(-100000, 100000), true, 0],
    ["y", integer(-100000, 100000), true, 0],
    ["relative", { type: "toggle" }, false, false],
  ]),
  catalogEntry("text.type", "input", [
    ["text", text(1, 500, true), true, ""],
    ["enter", { type: "toggle" }, false, false],
    ["char_interval_ms", duration(0, 1000), false, 15],
  ]),
  catalogEntry("wait", "none", [["ms", duration(0, 60000), true, 1000]]),
];

export function actionSpec(actionKey: string): ActionSpec | undefined {
  return kCatalog.find((action) => action.action_key === actionKey);
}

// A new action with every field at its default.
export function newAction(actionKey: string): Action {
  const params: Record<string, ParamValue> = {};
  for (const field of actionSpec(actionKey)?.fields ?? []) params[field.key] = field.default;
  return { action_key: actionKey, params };
}

// The catalogue's keys ("agent.live_profiles....") as keys of the UI's catalogue ("agent:...").
export const textKey = (catalogKey: string): string => catalogKey.replace(".", ":");

// What is wrong with one value of a field, as a text key and its values; null when it is fine.
export interface FieldProblem {
  key: string;
  vars?: Record<string, number>;
}

export function fieldProblem(field: FieldSpec, value: ParamValue | undefined): FieldProblem | null {
  const blank = value === undefined || (typeof value === "string" && value.trim() === "");
  if (blank && field.type !== "number" && field.type !== "duration") {
    return field.required ? { key: "agent:live_profiles.editor.required" } : null;
  }
  switch (field.type) {
    case "text":
    case "keys":
    case "file": {
      const length = [...String(value)].length;
      const min = field.type === "text" ? field.min_length : 0;
      return length < min || length > field.max_length
        ? { key: "agent:live_profiles.editor.length", vars: { min, max: field.max_length } }
        : null;
    }
    case "number":
    case "duration": {
      const min = field.type === "number" ? field.min : field.min_ms;
      const max = field.type === "number" ? field.max : field.max_ms;
      const n = typeof value === "number" ? value : Number.NaN;
      const whole = field.type === "duration" || field.integer;
      return !Number.isFinite(n) || n < min || n > max || (whole && !Number.isInteger(n))
        ? { key: "agent:live_profiles.editor.range", vars: { min, max } }
        : null;
    }
    default:
      return null;
  }
}
