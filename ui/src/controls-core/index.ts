// ui/src/controls-core/index.ts - the control slots of a game's controls document.
//
// The cloud defines a game's controls; the agent passes them on as they are. A slot is one
// control the streamer can set: its key, kind, label and help in the UI language (the document's
// `i18n` table, then its `base_lang`, then the key itself), its constraints and its value (the
// saved value, else the control's default). Controls of an unknown kind or with a key the back
// end would refuse are left out, so a save never fails on them.

export type SlotKind = "number" | "boolean" | "text" | "select" | "gift";

export interface SlotOption {
  value: string;
  label: string;
}

export interface Slot {
  key: string;
  kind: SlotKind;
  label: string;
  help: string;
  min: number | null;
  max: number | null;
  maxLength: number | null;
  options: SlotOption[];
  value: unknown;
}

export interface ControlsDocument {
  game_id: string;
  controls: unknown;
  i18n: unknown;
  base_lang: string | null;
  values: Record<string, unknown>;
  settings: Record<string, unknown>;
  settings_version: string | null;
}

export const kMaxValueKeys = 100;
export const kValueKeyPattern = /^[a-z][a-z0-9_]{0,47}$/;
const kKinds: readonly SlotKind[] = ["number", "boolean", "text", "select", "gift"];

function record(value: unknown): Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

function numberOrNull(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) ? value : null;
}

export function readControlsDocument(value: unknown): ControlsDocument {
  const v = record(value);
  return {
    game_id: typeof v.game_id === "string" ? v.game_id : "",
    controls: v.controls ?? null,
    i18n: v.i18n ?? null,
    base_lang: typeof v.base_lang === "string" ? v.base_lang : null,
    values: record(v.values),
    settings: record(v.settings),
    settings_version: typeof v.settings_version === "string" ? v.settings_version : null,
  };
}

// The text of `key` in the document's table for `lang`, then for its base language.
export function controlText(document: ControlsDocument, lang: string, key: string): string | null {
  const table = record(document.i18n);
  for (const language of [lang, document.base_lang]) {
    if (language === null) continue;
    const text = record(table[language])[key];
    if (typeof text === "string" && text !== "") return text;
  }
  return null;
}

// The controls as a list: `controls` is either a list of definitions or an object of them by key.
function definitions(controls: unknown): Record<string, unknown>[] {
  if (Array.isArray(controls)) return controls.map(record);
  return Object.entries(record(controls)).map(([key, definition]) => ({ key, ...record(definition) }));
}

export function controlSlots(document: ControlsDocument, lang: string): Slot[] {
  const out: Slot[] = [];
  for (const definition of definitions(document.controls)) {
    const key = typeof definition.key === "string" ? definition.key : "";
    const kind = definition.type as SlotKind;
    if (!kValueKeyPattern.test(key) || !kKinds.includes(kind)) continue;
    const labelKey = typeof definition.label_key === "string" ? definition.label_key : key;
    const helpKey = typeof definition.help_key === "string" ? definition.help_key : `${key}_help`;
    const options = Array.isArray(definition.options)
      ? definition.options.map((option) => {
          const o = typeof option === "string" ? { value: option } : record(option);
          const value = String(o.value ?? "");
          const optionKey = typeof o.label_key === "string" ? o.label_key : `${key}.${value}`;
          return { value, label: controlText(document, lang, optionKey) ?? value };
        })
      : [];
    out.push({
      key,
      kind,
      label: controlText(document, lang, labelKey) ?? key,
      help: controlText(document, lang, helpKey) ?? "",
      min: numberOrNull(definition.min),
      max: numberOrNull(definition.max),
      maxLength: numberOrNull(definition.max_length),
      options,
      value: key in document.values ? document.values[key] : (definition.default ?? null),
    });
  }
  return out;
}

// Why `value` does not fit the slot, as a "rules:controls.invalid.*" key with its variables; null when it fits.
export function slotProblem(slot: Slot, value: unknown): { key: string; vars?: Record<string, number> } | null {
  switch (slot.kind) {
    case "number": {
      if (typeof value !== "number" || !Number.isFinite(value)) return { key: "rules:controls.invalid.number" };
      if (slot.min !== null && value < slot.min) return { key: "rules:controls.invalid.min", vars: { min: slot.min } };
      if (slot.max !== null && value > slot.max) return { key: "rules:controls.invalid.max", vars: { max: slot.max } };
      return null;
    }
    case "boolean":
      return typeof value === "boolean" ? null : { key: "rules:controls.invalid.boolean" };
    case "select":
      return slot.options.some((option) => option.value === value) ? null : { key: "rules:controls.invalid.option" };
    case "text":
    case "gift": {
      if (typeof value !== "string") return { key: "rules:controls.invalid.text" };
      if (slot.maxLength !== null && [...value].length > slot.maxLength) {
        return { key: "rules:controls.invalid.length", vars: { max: slot.maxLength } };
      }
      return null;
    }
  }
}

// The `values` object `controls_save` sends: each slot's value under its key, at most 100 keys.
export function valuesOf(slots: readonly Slot[], edits: Readonly<Record<string, unknown>>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const slot of slots.slice(0, kMaxValueKeys)) {
    const value = slot.key in edits ? edits[slot.key] : slot.value;
    if (value !== null && value !== undefined) out[slot.key] = value;
  }
  return out;
}
