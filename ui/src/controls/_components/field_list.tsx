// ui/src/controls/_components/field_list.tsx - a game's controls as a list of fields
// ("#/controls/<game id>"): one field per slot, its problem beside it, and saving the values.
// Fields whose cloud errors name them (field details of "COMMON_VALIDATION_FAILED") show them too.
import "../../styles/rules.css";
import type { Slot } from "../../controls-core";
import { fieldError, fieldErrorText } from "../../shared/form/ctx";
import { FormError } from "../../shared/form/field";
import { useLanguage, useT } from "../../shared/i18n_context";
import { gameRouteHash } from "../../shared/routes";
import { useRouteParam } from "../../shared/use_route_param";
import { slotProblems } from "../_hooks/slot_problems";
import { useControls } from "../_hooks/use_controls";

function SlotInput({ slot, value, onChange }: { slot: Slot; value: unknown; onChange(value: unknown): void }) {
  const t = useT();
  const id = `control-${slot.key}`;
  switch (slot.kind) {
    case "boolean":
      return (
        <input id={id} type="checkbox" checked={value === true} onChange={(e) => onChange(e.currentTarget.checked)} />
      );
    case "number":
      return (
        <input id={id} type="number" min={slot.min ?? undefined} max={slot.max ?? undefined}
          value={typeof value === "number" ? value : ""}
          onInput={(e) => onChange(e.currentTarget.value === "" ? null : Number(e.currentTarget.value))} />
      );
    case "select":
      return (
        <select id={id} value={typeof value === "string" ? value : ""} onChange={(e) => onChange(e.currentTarget.value)}>
          <option value="">{t("rules:controls.choose")}</option>
          {slot.options.map((option) => (
            <option key={option.value} value={option.value}>{option.label}</option>
          ))}
        </select>
      );
    default:
      return <input id={id} type="text" value={typeof value === "string" ? value : ""} onInput={(e) => onChange(e.currentTarget.value)} />;
  }
}

export function ControlsFieldList() {
  const gameId = useRouteParam();
  const t = useT();
  if (gameId === null) {
    return (
      <section class="qv-card" data-testid="controls-page">
        <p class="qv-notice">{t("rules:page.no_game")}</p>
      </section>
    );
  }
  return <FieldList key={gameId} gameId={gameId} />;
}

function FieldList({ gameId }: { gameId: string }) {
  const t = useT();
  const lang = useLanguage();
  const [state, slots, model] = useControls(gameId, lang);
  const problems = slotProblems(slots, state.edits, t);
  const blocked = Object.keys(problems).length > 0;
  return (
    <section class="qv-card" data-testid="controls-page" data-state={state.document === null ? "loading" : "ready"}>
      <h1>{t("rules:controls.title")}</h1>
      <p class="qv-muted">
        {state.document?.settings_version != null && <span data-testid="controls-version">{t("rules:controls.version", { version: state.document.settings_version })} · </span>}
        <a href={gameRouteHash("rules", gameId)}>{t("rules:controls.open_rules")}</a>
      </p>
      <FormError error={state.error} />
      {state.loading && state.document === null && <p class="qv-muted">{t("rules:page.loading")}</p>}
      {state.document !== null && slots.length === 0 && <p class="qv-muted" data-testid="controls-empty">{t("rules:controls.empty")}</p>}
      <ul class="qv-controls-list" data-testid="controls-fields">
        {slots.map((slot) => {
          const value = slot.key in state.edits ? state.edits[slot.key] : slot.value;
          const cloud = fieldError(state.error, slot.key);
          const problem = problems[slot.key] ?? (cloud !== undefined ? fieldErrorText(t, cloud) : undefined);
          return (
            <li key={slot.key} class="qv-field" data-slot={slot.key} data-kind={slot.kind}>
              <label for={`control-${slot.key}`}>{slot.label}</label>
              <SlotInput slot={slot} value={value} onChange={(next) => model.edit(slot.key, next)} />
              {slot.help !== "" && <small class="qv-muted">{slot.help}</small>}
              {problem !== undefined && <span class="qv-field-error" data-field={slot.key}>{problem}</span>}
            </li>
          );
        })}
      </ul>
      {slots.length > 0 && (
        <p>
          <button type="button" class="qv-button" data-testid="controls-save" disabled={state.saving || blocked}
            onClick={() => void model.save(slots)}>
            {t("rules:controls.save")}
          </button>
        </p>
      )}
      {state.saved && <p role="status" data-testid="controls-saved">{t("rules:controls.saved")}</p>}
    </section>
  );
}
