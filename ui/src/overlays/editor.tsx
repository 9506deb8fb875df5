// ui/src/overlays/editor.tsx - the settings form of one overlay, drawn from its kind's controls:
// name, design, title, row count and accent, the presets, and one input per parameter while its
// `visible_if` holds (gift slots with their teams, actions and slot parameters included). Beside
// it the overlay page previews the unsaved values in demo mode. A refused save shows its reason
// beside the field it names.
import { useEffect, useState } from "preact/hooks";
import type { CommandError } from "../shared/ipc";
import { FormError } from "../shared/form/field";
import { type T, useLanguage, useT } from "../shared/i18n_context";
import {
  attempt,
  conditionHolds,
  type ConfigView,
  type ControlField,
  designName,
  designsOf,
  findKind,
  type Kind,
  kindText,
  type Overlay,
  type OverlaysModel,
  previewUrl,
  withDefaults,
} from "./model";

type Json = Record<string, unknown>;

const kPreviewDelayMs = 300;
const kDefaultAccent = "#ff2d55";
// Refusals that name no input of the form: shown under the form.
const kBottomFields = ["kind", "sources", "id", "limit"];

interface InputProps {
  kind: Kind;
  field: ControlField;
  id: string;
  value: unknown;
  onChange(value: unknown): void;
}

const asText = (value: unknown): string => (typeof value === "string" ? value : "");
const isRecord = (value: unknown): value is Json =>
  typeof value === "object" && value !== null && !Array.isArray(value);

function fieldLabel(kind: Kind, lang: string, field: ControlField): string {
  return kindText(kind, lang, `config.${field.key}.label`, field.label);
}

function unitText(kind: Kind, lang: string, field: ControlField): string {
  if (field.unit === undefined) return "";
  return field.unit_i18n === true ? kindText(kind, lang, `config.${field.key}.unit`, field.unit) : field.unit;
}

function ListInput({ field, id, value, onChange }: InputProps) {
  const items = Array.isArray(value) ? value : [];
  const [draft, setDraft] = useState(items.map(String).join("\n"));
  const numeric = field.item_type === "int";
  return (
    <textarea
      id={id}
      rows={Math.min(6, Math.max(2, items.length + 1))}
      value={draft}
      onInput={(e) => {
        setDraft(e.currentTarget.value);
        const lines = e.currentTarget.value
          .split("\n")
          .map((line) => line.trim())
          .filter((line) => line !== "");
        onChange(numeric ? lines.map(Number) : lines);
      }}
    />
  );
}

function GiftSlotsInput({ kind, field, id, value, onChange }: InputProps) {
  const t = useT();
  const lang = useLanguage();
  const slots = (Array.isArray(value) ? value : []).filter(isRecord);
  const teams = field.teams ?? [];
  const max = field.slots?.max_count ?? 0;
  const countIn = (team: string | undefined) => slots.filter((slot) => team === undefined || slot.team === team).length;
  const canAdd = (team: string | undefined) => countIn(team) < max;
  const set = (index: number, change: Json) =>
    onChange(slots.map((slot, at) => (at === index ? { ...slot, ...change } : slot)));
  const add = (team: string | undefined) => {
    const slot: Json = { gift_id: "" };
    if (team !== undefined) slot.team = team;
    onChange([...slots, slot]);
  };
  const groups =
    teams.length > 0
      ? teams.map((team) => ({ id: team.id as string | undefined, label: team.label }))
      : [{ id: undefined, label: "" }];
  return (
    <div class="qv-overlay-slots" id={id} data-testid={`overlay-slots-${field.key}`}>
      {groups.map((group) => (
        <fieldset key={group.id ?? "all"} data-team={group.id ?? ""}>
          {group.label !== "" && <legend>{group.label}</legend>}
          {slots.map((slot, index) =>
            group.id !== undefined && slot.team !== group.id ? null : (
              <div class="qv-overlay-slot" key={index} data-slot={index}>
                <input
                  aria-label={t("agent:overlays.slots.gift")}
                  inputMode="numeric"
                  value={asText(slot.gift_id)}
                  onInput={(e) => set(index, { gift_id: e.currentTarget.value.trim() })}
                />
                {field.actions !== undefined ? (
                  <select
                    aria-label={t("agent:overlays.slots.action")}
                    value={asText(slot.action_key)}
                    onChange={(e) => set(index, { action_key: e.currentTarget.value })}
                  >
                    <option value="">—</option>
                    {field.actions.map((action) => (
                      <option key={action} value={action}>
                        {action}
                      </option>
                    ))}
                  </select>
                ) : (
                  <input
                    aria-label={t("agent:overlays.slots.action")}
                    value={asText(slot.action_key)}
                    onInput={(e) => set(index, { action_key: e.currentTarget.value.trim() })}
                  />
                )}
                {(field.slot_params ?? []).map((param) => (
                  <label key={param.key} class="qv-overlay-slot-param">
                    <span>{fieldLabel(kind, lang, param)}</span>
                    <ParamInput
                      kind={kind}
                      field={param}
                      id={`${id}-${index}-${param.key}`}
                      value={isRecord(slot.params) && param.key in slot.params ? slot.params[param.key] : param.default}
                      onChange={(next) =>
                        set(index, { params: { ...(isRecord(slot.params) ? slot.params : {}), [param.key]: next } })
                      }
                    />
                  </label>
                ))}
                <button
                  type="button"
                  class="qv-button qv-button-quiet"
                  onClick={() => onChange(slots.filter((_, at) => at !== index))}
                >
                  {t("agent:overlays.slots.remove")}
                </button>
              </div>
            ),
          )}
          <button
            type="button"
            class="qv-button qv-button-quiet"
            data-testid={`overlay-slots-add-${group.id ?? "all"}`}
            disabled={!canAdd(group.id)}
            onClick={() => add(group.id)}
          >
            {t("agent:overlays.slots.add")}
          </button>
        </fieldset>
      ))}
    </div>
  );
}

function ParamInput(props: InputProps) {
  const { kind, field, id, value, onChange } = props;
  const lang = useLanguage();
  switch (field.type) {
    case "bool":
      return (
        <input id={id} type="checkbox" checked={value === true} onChange={(e) => onChange(e.currentTarget.checked)} />
      );
    case "select":
      if (field.appearance === "pills") {
        return (
          <div class="qv-overlay-pills" id={id} role="radiogroup">
            {(field.options ?? []).map((option) => (
              <label key={option.value} class={value === option.value ? "qv-pill is-on" : "qv-pill"}>
                <input
                  type="radio"
                  name={id}
                  value={option.value}
                  checked={value === option.value}
                  onChange={() => onChange(option.value)}
                />
                {kindText(kind, lang, `config.${field.key}.options.${option.value}`, option.label)}
              </label>
            ))}
          </div>
        );
      }
      return (
        <select id={id} value={asText(value)} onChange={(e) => onChange(e.currentTarget.value)}>
          {(field.options ?? []).map((option) => (
            <option key={option.value} value={option.value}>
              {kindText(kind, lang, `config.${field.key}.options.${option.value}`, option.label)}
            </option>
          ))}
        </select>
      );
    case "int":
    case "number":
    case "range":
      return (
        <input
          id={id}
          type={field.type === "range" ? "range" : "number"}
          min={field.min ?? undefined}
          max={field.max ?? undefined}
          step={field.type === "number" ? "any" : (field.step ?? 1)}
          value={typeof value === "number" ? value : ""}
          onInput={(e) => onChange(e.currentTarget.value === "" ? null : Number(e.currentTarget.value))}
        />
      );
    case "color":
      return (
        <input
          id={id}
          type="color"
          value={asText(value).toLowerCase()}
          onInput={(e) => onChange(e.currentTarget.value)}
        />
      );
    case "gift":
      return (
        <input
          id={id}
          inputMode="numeric"
          value={asText(value)}
          onInput={(e) => onChange(e.currentTarget.value.trim())}
        />
      );
    case "list":
      return <ListInput {...props} />;
    case "gift_slots":
      return <GiftSlotsInput {...props} />;
    case "text":
      return field.multiline === true ? (
        <textarea
          id={id}
          maxLength={field.max_length ?? 200}
          value={asText(value)}
          onInput={(e) => onChange(e.currentTarget.value)}
        />
      ) : (
        <input
          id={id}
          maxLength={field.max_length ?? 200}
          value={asText(value)}
          onInput={(e) => onChange(e.currentTarget.value)}
        />
      );
    default:
      return <input id={id} disabled value={JSON.stringify(value ?? null)} />;
  }
}

// The text of a refused save for the field it names ("params.goal" shows under "goal").
function refusal(t: T, error: CommandError | null, field: string): string | null {
  const named = error?.fields?.find((f) => f.field === field);
  if (named === undefined) return null;
  const base = field.startsWith("params.") ? "params" : field;
  return t(`agent:overlays.invalid.${base}`);
}

function Refusal({ text, field }: { text: string | null; field: string }) {
  return text === null ? null : (
    <span class="qv-field-error" data-field={field}>
      {text}
    </span>
  );
}

interface EditorProps {
  view: ConfigView;
  initial: Overlay;
  model: OverlaysModel;
  onSaved(view: ConfigView): void;
  onCancel(): void;
}

export function OverlayEditor({ view, initial, model, onSaved, onCancel }: EditorProps) {
  const t = useT();
  const lang = useLanguage();
  const kind = findKind(view, initial.kind);
  const [draft, setDraft] = useState<Overlay>(() => ({
    ...initial,
    params: kind === undefined ? initial.params : withDefaults(kind, initial.params),
  }));
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<CommandError | null>(null);
  const [preview, setPreview] = useState(() => previewUrl(view.port, draft, lang));

  useEffect(() => {
    const timer = setTimeout(() => setPreview(previewUrl(view.port, draft, lang)), kPreviewDelayMs);
    return () => clearTimeout(timer);
  }, [view.port, draft, lang]);

  if (kind === undefined) {
    return null;
  }
  const set = (change: Partial<Overlay>) => setDraft((current) => ({ ...current, ...change }));
  const setParam = (key: string, value: unknown) =>
    setDraft((current) => ({ ...current, params: { ...current.params, [key]: value } }));
  const save = async () => {
    setBusy(true);
    const [answer, error] = await attempt(() => model.save(draft));
    setBusy(false);
    setFailure(error);
    if (answer !== null) onSaved(answer);
  };
  const named = (field: string) => refusal(t, failure, field);
  const fieldNamed = failure?.fields !== undefined && failure.fields.length > 0;
  const design = view.styles.find((style) => style.id === draft.style);

  return (
    <div class="qv-overlay-editor" data-testid="overlay-editor" data-kind={kind.id}>
      <form
        class="qv-overlay-form"
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <h2>
          {draft.id === 0 ? t("agent:overlays.editor.new_title") : t("agent:overlays.editor.edit_title")} ·{" "}
          {kindText(kind, lang, "name", kind.id)}
        </h2>
        <div class="qv-field">
          <label for="overlay-name">{t("agent:overlays.editor.name")}</label>
          <input
            id="overlay-name"
            maxLength={40}
            value={draft.name}
            onInput={(e) => set({ name: e.currentTarget.value })}
          />
        </div>
        <div class="qv-field">
          <label for="overlay-style">{t("agent:overlays.editor.style")}</label>
          <select id="overlay-style" value={draft.style} onChange={(e) => set({ style: e.currentTarget.value })}>
            {designsOf(view, kind.id).map((style) => (
              <option key={style.id} value={style.id}>
                {designName(style, lang)}
              </option>
            ))}
          </select>
          {design !== undefined && (
            <small class="qv-overlay-help">{design.description[lang] ?? design.description.en ?? ""}</small>
          )}
          <Refusal text={named("style")} field="style" />
        </div>
        <div class="qv-field">
          <label for="overlay-title">{t("agent:overlays.editor.title")}</label>
          <input
            id="overlay-title"
            maxLength={40}
            placeholder={kindText(kind, lang, "title")}
            value={draft.title}
            onInput={(e) => set({ title: e.currentTarget.value })}
          />
        </div>
        {kind.count !== null && (
          <div class="qv-field">
            <label for="overlay-count">{kindText(kind, lang, "count_label", t("agent:overlays.editor.count"))}</label>
            <input
              id="overlay-count"
              type="number"
              min={kind.count.min}
              max={kind.count.max}
              value={draft.count}
              onInput={(e) => set({ count: Number(e.currentTarget.value) })}
            />
            <Refusal text={named("count")} field="count" />
          </div>
        )}
        <div class="qv-field qv-overlay-accent">
          <label class="qv-field-check">
            <input
              id="overlay-accent-own"
              type="checkbox"
              checked={draft.accent !== null}
              onChange={(e) => set({ accent: e.currentTarget.checked ? kDefaultAccent : null })}
            />
            {t("agent:overlays.editor.accent")}
          </label>
          {draft.accent !== null && (
            <input
              id="overlay-accent"
              type="color"
              value={draft.accent}
              onInput={(e) => set({ accent: e.currentTarget.value })}
            />
          )}
          <Refusal text={named("accent")} field="accent" />
        </div>
        {kind.controls.presets.length > 0 && (
          <div class="qv-overlay-presets" data-testid="overlay-presets">
            <span>{t("agent:overlays.editor.presets")}</span>
            {kind.controls.presets.map((preset) => (
              <button
                key={preset.id}
                type="button"
                class="qv-button qv-button-quiet"
                data-preset={preset.id}
                onClick={() => setDraft((current) => ({ ...current, params: { ...current.params, ...preset.values } }))}
              >
                {preset.label}
              </button>
            ))}
          </div>
        )}
        {kind.controls.config
          .filter((field) => conditionHolds(field.visible_if, draft.params))
          .map((field) => {
            const id = `overlay-param-${field.key}`;
            const help = field.help === undefined ? "" : kindText(kind, lang, `config.${field.key}.help`, field.help);
            const unit = unitText(kind, lang, field);
            const check = field.type === "bool";
            return (
              <div class={check ? "qv-field qv-field-check" : "qv-field"} key={field.key} data-param={field.key}>
                <label for={id}>{fieldLabel(kind, lang, field)}</label>
                <span class="qv-overlay-input">
                  <ParamInput
                    kind={kind}
                    field={field}
                    id={id}
                    value={draft.params[field.key]}
                    onChange={(v) => setParam(field.key, v)}
                  />
                  {unit !== "" && <span class="qv-overlay-unit">{unit}</span>}
                </span>
                {help !== "" && <small class="qv-overlay-help">{help}</small>}
                <Refusal text={named(`params.${field.key}`)} field={`params.${field.key}`} />
              </div>
            );
          })}
        {kBottomFields.map((field) => (
          <Refusal key={field} text={named(field)} field={field} />
        ))}
        {!fieldNamed && <FormError error={failure} />}
        <div class="qv-overlay-buttons">
          <button type="submit" class="qv-button" data-testid="overlay-save" disabled={busy}>
            {t("agent:overlays.editor.save")}
          </button>
          <button type="button" class="qv-button qv-button-quiet" disabled={busy} onClick={onCancel}>
            {t("agent:overlays.cancel")}
          </button>
        </div>
      </form>
      <figure class="qv-overlay-preview">
        <figcaption>{t("agent:overlays.editor.preview")}</figcaption>
        <iframe
          title={t("agent:overlays.editor.preview")}
          data-testid="overlay-preview"
          src={preview}
          style={{ aspectRatio: design !== undefined ? `${design.w} / ${design.h}` : undefined }}
        />
      </figure>
    </div>
  );
}
