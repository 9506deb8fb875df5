// ui/src/rules/_components/modal.tsx - the editor of one rule: name, switch, priority and
// cooldown, the trigger with its members, and the actions with their parameters (texts take
// template variables through the variable menu). The game's action catalogue names the actions
// and their parameters; an action the catalogue does not know keeps its parameters as they are.
import { useRef, useState } from "preact/hooks";
import { Dialog } from "../../components/ui/dialog";
import {
  addAction,
  insertVariable,
  kTriggerTypes,
  type ParamValue,
  removeAction,
  type Rule,
  setActionParam,
  setTriggerType,
  type TriggerType,
} from "../../rules-editor-core";
import { useT } from "../../shared/i18n_context";
import type { Gift } from "../_hooks/use_gifts";
import { VariableMenu } from "./variable_menu";

export interface CatalogParam {
  name: string;
  type: "text" | "number" | "boolean";
}

export interface CatalogAction {
  key: string;
  name: string;
  params: CatalogParam[];
}

// The game's actions as the cloud lists them: `action_key` (or `key`), `name`, `params`.
export function readActionCatalog(items: readonly Record<string, unknown>[]): CatalogAction[] {
  const out: CatalogAction[] = [];
  for (const item of items) {
    const key = typeof item.action_key === "string" ? item.action_key : typeof item.key === "string" ? item.key : "";
    if (key === "") continue;
    const params = Array.isArray(item.params)
      ? item.params.flatMap((p): CatalogParam[] => {
          const r = (typeof p === "object" && p !== null ? p : {}) as Record<string, unknown>;
          const name = typeof r.name === "string" ? r.name : typeof r.key === "string" ? r.key : "";
          const type = r.type === "number" || r.type === "boolean" ? r.type : "text";
          return name === "" ? [] : [{ name, type }];
        })
      : [];
    out.push({ key, name: typeof item.name === "string" ? item.name : key, params });
  }
  return out;
}

function numberInput(value: string, fallback: number): number {
  const n = Number(value);
  return Number.isFinite(n) && n >= 0 ? Math.floor(n) : fallback;
}

interface ParamFieldProps {
  id: string;
  param: CatalogParam;
  value: ParamValue | undefined;
  trigger: TriggerType;
  onChange(value: ParamValue): void;
}

function ParamField({ id, param, value, trigger, onChange }: ParamFieldProps) {
  const input = useRef<HTMLInputElement>(null);
  if (param.type === "boolean") {
    return (
      <label class="qv-check">
        <input id={id} type="checkbox" checked={value === true} onChange={(e) => onChange(e.currentTarget.checked)} />
        {param.name}
      </label>
    );
  }
  if (param.type === "number") {
    return (
      <div class="qv-field">
        <label for={id}>{param.name}</label>
        <input id={id} type="number" value={typeof value === "number" ? value : ""} onInput={(e) => onChange(Number(e.currentTarget.value))} />
      </div>
    );
  }
  const text = typeof value === "string" ? value : "";
  const pick = (name: string) => {
    const el = input.current;
    const next = insertVariable(text, el?.selectionStart ?? text.length, el?.selectionEnd ?? text.length, name);
    onChange(next.text);
    requestAnimationFrame(() => el?.setSelectionRange(next.caret, next.caret));
  };
  return (
    <div class="qv-field">
      <label for={id}>{param.name}</label>
      <input id={id} ref={input} type="text" value={text} data-param={param.name} onInput={(e) => onChange(e.currentTarget.value)} />
      <VariableMenu trigger={trigger} onPick={pick} />
    </div>
  );
}

export interface RuleModalProps {
  rule: Rule | null;
  catalog: CatalogAction[];
  gifts: Gift[];
  canTest: boolean;
  onTest(rule: Rule): void;
  onPreview(rule: Rule): void;
  onDone(rule: Rule): void;
  onClose(): void;
}

export function RuleModal({ rule, catalog, gifts, canTest, onTest, onPreview, onDone, onClose }: RuleModalProps) {
  const t = useT();
  const [draft, setDraft] = useState<Rule | null>(rule);
  const [shown, setShown] = useState<Rule | null>(rule);
  if (rule !== shown) {
    setShown(rule);
    setDraft(rule);
  }
  if (draft === null) return null;
  const trigger = draft.trigger;
  const member = (name: string) => trigger[name];
  const setMember = (name: string, value: unknown) => setDraft({ ...draft, trigger: { ...trigger, [name]: value } });
  const catalogOf = (key: string) => catalog.find((action) => action.key === key);

  return (
    <Dialog open={rule !== null} title={t("rules:modal.title")} onClose={onClose} testId="rules-modal">
      <div class="qv-field">
        <label for="rule-name">{t("rules:modal.name")}</label>
        <input id="rule-name" data-autofocus value={draft.name} onInput={(e) => setDraft({ ...draft, name: e.currentTarget.value })} />
      </div>
      <label class="qv-check">
        <input type="checkbox" checked={draft.enabled} onChange={(e) => setDraft({ ...draft, enabled: e.currentTarget.checked })} />
        {t("rules:rule.enabled")}
      </label>
      <div class="qv-field">
        <label for="rule-priority">{t("rules:modal.priority")}</label>
        <input id="rule-priority" type="number" min={0} max={255} value={draft.priority}
          onInput={(e) => setDraft({ ...draft, priority: Math.min(255, numberInput(e.currentTarget.value, 0)) })} />
      </div>
      <div class="qv-field">
        <label for="rule-cooldown">{t("rules:modal.cooldown")}</label>
        <input id="rule-cooldown" type="number" min={0} value={draft.cooldown_seconds}
          onInput={(e) => setDraft({ ...draft, cooldown_seconds: numberInput(e.currentTarget.value, 0) })} />
      </div>
      <div class="qv-field">
        <label for="rule-trigger">{t("rules:modal.trigger")}</label>
        <select id="rule-trigger" data-testid="rules-trigger" value={trigger.type}
          onChange={(e) => setDraft(setTriggerType(draft, e.currentTarget.value as TriggerType))}>
          {kTriggerTypes.map((type) => (
            <option key={type} value={type}>{t(`rules:trigger.${type}`)}</option>
          ))}
        </select>
      </div>
      {trigger.type === "gift" && (
        <div class="qv-field">
          <label for="rule-gift">{t("rules:modal.gift_id")}</label>
          <select id="rule-gift" value={String(member("gift_id") ?? "")} onChange={(e) => setMember("gift_id", e.currentTarget.value)}>
            <option value="">—</option>
            {gifts.map((gift) => (
              <option key={gift.id} value={gift.id}>{gift.name}</option>
            ))}
          </select>
        </div>
      )}
      {(trigger.type === "gift" || trigger.type === "any_gift") && (
        <>
          <div class="qv-field">
            <label for="rule-min-count">{t("rules:modal.min_count")}</label>
            <input id="rule-min-count" type="number" min={0} value={Number(member("min_count") ?? 0)}
              onInput={(e) => setMember("min_count", numberInput(e.currentTarget.value, 0))} />
          </div>
          <div class="qv-field">
            <label for="rule-min-diamonds">{t("rules:modal.min_diamonds")}</label>
            <input id="rule-min-diamonds" type="number" min={0} value={Number(member("min_diamonds") ?? 0)}
              onInput={(e) => setMember("min_diamonds", numberInput(e.currentTarget.value, 0))} />
          </div>
        </>
      )}
      {trigger.type === "comment" && (
        <>
          <div class="qv-field">
            <label for="rule-match">{t("rules:modal.match")}</label>
            <select id="rule-match" value={String(member("match") ?? "contains")} onChange={(e) => setMember("match", e.currentTarget.value)}>
              {["contains", "exact", "starts_with"].map((match) => (
                <option key={match} value={match}>{t(`rules:match.${match}`)}</option>
              ))}
            </select>
          </div>
          <div class="qv-field">
            <label for="rule-text">{t("rules:modal.text")}</label>
            <input id="rule-text" value={String(member("text") ?? "")} onInput={(e) => setMember("text", e.currentTarget.value)} />
          </div>
          <label class="qv-check">
            <input type="checkbox" checked={member("case_sensitive") === true} onChange={(e) => setMember("case_sensitive", e.currentTarget.checked)} />
            {t("rules:modal.case_sensitive")}
          </label>
        </>
      )}
      {trigger.type === "likes_every_n" && (
        <div class="qv-field">
          <label for="rule-n">{t("rules:modal.n")}</label>
          <input id="rule-n" type="number" min={1} value={Number(member("n") ?? 1)} onInput={(e) => setMember("n", Math.max(1, numberInput(e.currentTarget.value, 1)))} />
        </div>
      )}

      <h3>{t("rules:modal.actions")}</h3>
      {draft.actions.length === 0 && <p class="qv-muted">{t("rules:modal.no_actions")}</p>}
      <ol class="qv-rules-actions" data-testid="rules-actions">
        {draft.actions.map((action, index) => {
          const known = catalogOf(action.action_key);
          const params: CatalogParam[] =
            known?.params ?? Object.keys(action.params).map((name) => ({ name, type: "text" as const }));
          return (
            <li key={index} data-action={action.action_key}>
              <strong>{known?.name ?? action.action_key}</strong>
              {params.map((param) => (
                <ParamField key={param.name} id={`action-${index}-${param.name}`} param={param}
                  value={action.params[param.name]} trigger={trigger.type}
                  onChange={(value) => setDraft(setActionParam(draft, index, param.name, value))} />
              ))}
              <button type="button" class="qv-button qv-button-quiet" onClick={() => setDraft(removeAction(draft, index))}>
                {t("rules:modal.remove_action")}
              </button>
            </li>
          );
        })}
      </ol>
      {catalog.length > 0 && (
        <div class="qv-field">
          <label for="rule-add-action">{t("rules:modal.add_action")}</label>
          <select id="rule-add-action" data-testid="rules-add-action" value=""
            onChange={(e) => {
              const key = e.currentTarget.value;
              if (key !== "") setDraft(addAction(draft, key));
            }}>
            <option value="">—</option>
            {catalog.map((action) => (
              <option key={action.key} value={action.key}>{action.name}</option>
            ))}
          </select>
        </div>
      )}
      <div class="qv-dialog-actions">
        <button type="button" class="qv-button qv-button-quiet" data-testid="rules-preview" onClick={() => onPreview(draft)}>
          {t("rules:modal.preview")}
        </button>
        {canTest && (
          <button type="button" class="qv-button qv-button-quiet" data-testid="rules-test" onClick={() => onTest(draft)}>
            {t("rules:modal.test")}
          </button>
        )}
        <button type="button" class="qv-button qv-button-quiet" onClick={onClose}>
          {t("rules:modal.cancel")}
        </button>
        <button type="button" class="qv-button" data-testid="rules-modal-done" onClick={() => onDone(draft)}>
          {t("rules:modal.done")}
        </button>
      </div>
    </Dialog>
  );
}
