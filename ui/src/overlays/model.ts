// ui/src/overlays/model.ts - the overlays screen's data: the configuration view the agent answers
// (overlays, package, port), the five overlay commands, and what the screen derives from them:
// page and preview addresses, the kinds' texts in the UI language, the settings form's defaults
// and conditions, and which action buttons an overlay offers now.
import { type CommandError, type Ipc, toCommandError } from "../shared/ipc";

type Json = Record<string, unknown>;

export interface Condition {
  key: string;
  equals?: unknown;
  in?: unknown[];
}

export interface ControlField {
  key: string;
  type: string;
  label: string;
  help?: string;
  default: unknown;
  visible_if?: Condition;
  min?: number | null;
  max?: number | null;
  step?: number | null;
  unit?: string;
  unit_i18n?: boolean;
  slots?: { default_count: number; max_count: number };
  teams?: { id: string; label: string; icon?: string }[];
  actions?: string[];
  slot_params?: ControlField[];
  options?: { value: string; label: string }[];
  appearance?: string;
  min_length?: number;
  max_length?: number;
  multiline?: boolean;
  item_type?: string;
  max_items?: number;
  item_max_length?: number;
}

export interface Controls {
  schema: string;
  presets: { id: string; label: string; values: Json }[];
  config: ControlField[];
}

export interface KindAction {
  id: string;
  icon: string;
  confirm: boolean;
  primary: boolean;
  when?: { source: string; in: string[] };
  if?: Condition;
}

export type KindTexts = Record<string, Record<string, string>>;

export interface Kind {
  id: string;
  icon: string;
  img: string | null;
  glyph: string | null;
  count: { min: number; max: number; default: number } | null;
  controls: Controls;
  texts: KindTexts;
  actions: KindAction[];
}

export interface Design {
  id: string;
  w: number;
  h: number;
  kinds: string[];
  name: Record<string, string>;
  description: Record<string, string>;
}

export interface Overlay {
  id: number;
  name: string;
  kind: string;
  style: string;
  title: string;
  count: number;
  accent: string | null;
  params: Json;
}

export interface ConfigView {
  enabled: boolean;
  port: number;
  items: Overlay[];
  version: string;
  kinds: Kind[];
  styles: Design[];
}

const isRecord = (value: unknown): value is Json =>
  typeof value === "object" && value !== null && !Array.isArray(value);
const text = (value: unknown): string => (typeof value === "string" ? value : "");
const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);
const whole = (value: unknown, fallback = 0): number =>
  typeof value === "number" && Number.isFinite(value) ? Math.trunc(value) : fallback;

function readCondition(value: unknown): Condition | undefined {
  if (!isRecord(value) || typeof value.key !== "string") {
    return undefined;
  }
  const condition: Condition = { key: value.key };
  if ("equals" in value) condition.equals = value.equals;
  if (Array.isArray(value.in)) condition.in = value.in;
  return condition;
}

function readField(value: unknown): ControlField | null {
  if (!isRecord(value) || typeof value.key !== "string") {
    return null;
  }
  return {
    ...(value as unknown as ControlField),
    type: text(value.type),
    label: text(value.label),
    default: value.default ?? null,
    visible_if: readCondition(value.visible_if),
    options: list(value.options)
      .filter(isRecord)
      .map((o) => ({ value: text(o.value), label: text(o.label) })),
    teams: list(value.teams)
      .filter(isRecord)
      .map((t) => ({ id: text(t.id), label: text(t.label) })),
    slot_params: list(value.slot_params)
      .map(readField)
      .filter((f): f is ControlField => f !== null),
  };
}

function readKind(value: unknown): Kind | null {
  if (!isRecord(value) || typeof value.id !== "string") {
    return null;
  }
  const controls = isRecord(value.controls) ? value.controls : {};
  const count = isRecord(value.count)
    ? { min: whole(value.count.min, 1), max: whole(value.count.max, 10), default: whole(value.count.default, 5) }
    : null;
  return {
    id: value.id,
    icon: text(value.icon),
    img: typeof value.img === "string" ? value.img : null,
    glyph: typeof value.glyph === "string" ? value.glyph : null,
    count,
    controls: {
      schema: text(controls.schema),
      presets: list(controls.presets)
        .filter(isRecord)
        .map((p) => ({ id: text(p.id), label: text(p.label), values: isRecord(p.values) ? p.values : {} })),
      config: list(controls.config)
        .map(readField)
        .filter((f): f is ControlField => f !== null),
    },
    texts: isRecord(value.texts) ? (value.texts as KindTexts) : {},
    actions: list(value.actions)
      .filter(isRecord)
      .map((a) => ({
        id: text(a.id),
        icon: text(a.icon),
        confirm: a.confirm === true,
        primary: a.primary === true,
        when: isRecord(a.when)
          ? { source: text(a.when.source), in: list(a.when.in).filter((s) => typeof s === "string") as string[] }
          : undefined,
        if: readCondition(a.if),
      })),
  };
}

function readDesign(value: unknown): Design | null {
  if (!isRecord(value) || typeof value.id !== "string") {
    return null;
  }
  return {
    id: value.id,
    w: whole(value.w, 440),
    h: whole(value.h, 620),
    kinds: list(value.kinds).filter((k) => typeof k === "string") as string[],
    name: isRecord(value.name) ? (value.name as Record<string, string>) : {},
    description: isRecord(value.description) ? (value.description as Record<string, string>) : {},
  };
}

function readOverlay(value: unknown): Overlay | null {
  if (!isRecord(value)) {
    return null;
  }
  return {
    id: whole(value.id),
    name: text(value.name),
    kind: text(value.kind),
    style: text(value.style),
    title: text(value.title),
    count: whole(value.count),
    accent: typeof value.accent === "string" ? value.accent : null,
    params: isRecord(value.params) ? value.params : {},
  };
}

// The configuration view as the screen uses it; anything unreadable is left out.
export function readConfigView(value: unknown): ConfigView {
  const v = isRecord(value) ? value : {};
  const pkg = isRecord(v.pkg) ? v.pkg : {};
  const manifest = isRecord(pkg.manifest) ? pkg.manifest : {};
  return {
    enabled: v.enabled === true,
    port: whole(v.port, 17920),
    items: list(v.items)
      .map(readOverlay)
      .filter((o): o is Overlay => o !== null),
    version: text(pkg.version),
    kinds: list(manifest.kinds)
      .map(readKind)
      .filter((k): k is Kind => k !== null),
    styles: list(manifest.styles)
      .map(readDesign)
      .filter((d): d is Design => d !== null),
  };
}

// A kind's text in `lang`, then English, then Spanish; `fallback` when none has it. Plural texts
// take the language's form for `count` ("votes_few"), then "_other".
export function kindText(
  kind: Kind,
  lang: string,
  key: string,
  fallback = "",
  vars: Record<string, string | number> = {},
): string {
  const chain = [lang, "en", "es"];
  const keys =
    typeof vars.count === "number"
      ? [`${key}_${new Intl.PluralRules(lang).select(vars.count)}`, `${key}_other`]
      : [key];
  for (const code of chain) {
    for (const name of keys) {
      const found = kind.texts[code]?.[name];
      if (typeof found === "string") {
        return found.replace(/\{\{\s*(\w+)\s*\}\}/g, (_, name: string) => String(vars[name] ?? ""));
      }
    }
  }
  return fallback;
}

export function designName(design: Design, lang: string): string {
  return design.name[lang] ?? design.name.en ?? design.name.es ?? design.id;
}

export function designsOf(view: ConfigView, kind: string): Design[] {
  return view.styles.filter((design) => design.kinds.includes(kind));
}

export function findKind(view: ConfigView, id: string): Kind | undefined {
  return view.kinds.find((kind) => kind.id === id);
}

// JSON equality: same type and value; 1 and 1.0 cannot be told apart in the page and count equal.
export function jsonEqual(a: unknown, b: unknown): boolean {
  if (Array.isArray(a) || Array.isArray(b)) {
    return Array.isArray(a) && Array.isArray(b) && a.length === b.length && a.every((x, i) => jsonEqual(x, b[i]));
  }
  if (isRecord(a) || isRecord(b)) {
    if (!isRecord(a) || !isRecord(b)) return false;
    const keys = Object.keys(a);
    return keys.length === Object.keys(b).length && keys.every((k) => k in b && jsonEqual(a[k], b[k]));
  }
  return a === b;
}

// A field's `visible_if` or an action's `if` against parameters: `equals` first, then `in`;
// a condition with neither always holds.
export function conditionHolds(condition: Condition | undefined, params: Json): boolean {
  if (condition === undefined) return true;
  if (condition.equals !== undefined) {
    return condition.key in params && jsonEqual(params[condition.key], condition.equals);
  }
  if (condition.in !== undefined) {
    return condition.key in params && condition.in.some((value) => jsonEqual(params[condition.key], value));
  }
  return true;
}

// The kind's defaults overlaid by the known keys of `params`.
export function withDefaults(kind: Kind, params: Json): Json {
  const out: Json = {};
  for (const field of kind.controls.config) {
    out[field.key] = field.key in params ? params[field.key] : structuredClone(field.default);
  }
  return out;
}

// A new overlay of `kind` with its first design, default count and default parameters.
export function newOverlay(view: ConfigView, kind: Kind): Overlay {
  return {
    id: 0,
    name: "",
    kind: kind.id,
    style: designsOf(view, kind.id)[0]?.id ?? "",
    title: "",
    count: kind.count?.default ?? 5,
    accent: null,
    params: withDefaults(kind, {}),
  };
}

const kLoopback = "http://127.0.0.1";

export function pageUrl(port: number, id: number): string {
  return `${kLoopback}:${port}/overlay/${id}`;
}

// base64url of the UTF-8 JSON text, as the overlay page decodes its `cfg` parameter.
export function encodeCfg(value: unknown): string {
  const bytes = new TextEncoder().encode(JSON.stringify(value));
  let binary = "";
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

export function decodeCfg(text: string): unknown {
  const binary = atob(text.replace(/-/g, "+").replace(/_/g, "/"));
  return JSON.parse(new TextDecoder().decode(Uint8Array.from(binary, (c) => c.charCodeAt(0))));
}

// The preview: the overlay page in demo mode with the editor's unsaved values.
export function previewUrl(port: number, overlay: Overlay, lang: string): string {
  const cfg: Json = {
    kind: overlay.kind,
    style: overlay.style,
    count: overlay.count,
    title: overlay.title,
    lang,
    params: overlay.params,
  };
  if (overlay.accent !== null) cfg.accent = overlay.accent.replace(/^#/, "");
  return `${pageUrl(port, overlay.id)}?demo=1&cfg=${encodeCfg(cfg)}`;
}

// The runtime state ("idle", "running", ...) of a timer or gate source in a snapshot; a source
// the snapshot does not show yet is idle, as a fresh runtime starts.
export function sourceState(snapshot: unknown, source: string): string {
  const data = isRecord(snapshot) && isRecord(snapshot.data) ? snapshot.data : {};
  const view = data[source];
  return isRecord(view) && typeof view.state === "string" ? view.state : "idle";
}

// The actions an overlay has (its `if` holds on the parameters) and offers now (its `when`).
export function offeredActions(kind: Kind, params: Json, snapshot: unknown): KindAction[] {
  const effective = withDefaults(kind, params);
  return kind.actions.filter(
    (action) =>
      conditionHolds(action.if, effective) &&
      (action.when === undefined || action.when.in.includes(sourceState(snapshot, action.when.source))),
  );
}

export interface OverlaysModel {
  list(): Promise<ConfigView>;
  save(overlay: Overlay): Promise<ConfigView>;
  remove(id: number): Promise<ConfigView>;
  action(id: number, action: string): Promise<unknown>;
  state(id: number): Promise<unknown>;
}

export function createOverlaysModel(ipc: Ipc): OverlaysModel {
  return {
    list: async () => readConfigView(await ipc.invoke<unknown>("overlays_list")),
    save: async (overlay) => readConfigView(await ipc.invoke<unknown>("overlays_save", { overlay })),
    remove: async (id) => readConfigView(await ipc.invoke<unknown>("overlays_delete", { id })),
    action: (id, action) => ipc.invoke<unknown>("overlays_action", { id, action }),
    state: (id) => ipc.invoke<unknown>("overlays_state", { id }),
  };
}

// Runs a command and gives its answer or its error.
export async function attempt<T>(run: () => Promise<T>): Promise<[T | null, CommandError | null]> {
  try {
    return [await run(), null];
  } catch (raw) {
    return [null, toCommandError(raw)];
  }
}
