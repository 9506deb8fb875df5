// ui/src/rules/page.tsx - the rules screen of one game ("#/rules/<game id>"): the game's rules as
// the cloud keeps them, edited here and saved at the version they were opened at. The cloud checks
// the rules a moment after each change; the size is shown against the bound; a rule can be
// previewed with a sample event and, with the user's flag, sent to the game as a test event.
// While changes are unsaved, a quit asks first (unsaved_dialog).
import "../styles/rules.css";
import { useMemo, useState } from "preact/hooks";
import { duplicateRule, moveRule, newRule, removeRule, replaceRule, type Rule, sampleEvent } from "../rules-editor-core";
import { FormError } from "../shared/form/field";
import { useT } from "../shared/i18n_context";
import { gameRouteHash } from "../shared/routes";
import { useRouteParam } from "../shared/use_route_param";
import { type CatalogAction, readActionCatalog, RuleModal } from "./_components/modal";
import { PayloadPreview } from "./_components/payload_preview";
import { UnsavedDialog } from "./_components/unsaved_dialog";
import { useBundle } from "./_hooks/use_bundle";
import { useGifts } from "./_hooks/use_gifts";
import { usePreview } from "./_hooks/use_preview";
import { useReset } from "./_hooks/use_reset";
import { useSave } from "./_hooks/use_save";
import { useServerValidation } from "./_hooks/use_server_validation";
import { useTestEvent } from "./_hooks/use_test_event";
import { useUnsavedGuard } from "./_hooks/use_unsaved_guard";

function gameName(game: Record<string, unknown> | null, fallback: string): string {
  return game !== null && typeof game.name === "string" && game.name !== "" ? game.name : fallback;
}

export function RulesPage() {
  const t = useT();
  const gameId = useRouteParam();
  if (gameId === null) {
    return (
      <section class="qv-card qv-rules" data-testid="rules-page">
        <p class="qv-notice">{t("rules:page.no_game")}</p>
      </section>
    );
  }
  return <RulesEditor key={gameId} gameId={gameId} />;
}

function RulesEditor({ gameId }: { gameId: string }) {
  const t = useT();
  const [bundleState, bundle] = useBundle(gameId);
  const gifts = useGifts();
  const [edited, setEdited] = useState<Rule[] | null>(null);
  const [editing, setEditing] = useState<Rule | null>(null);
  const loaded = bundleState.bundle;
  const rules = edited ?? loaded?.rules ?? null;
  const dirty = edited !== null && loaded !== null && JSON.stringify(edited) !== JSON.stringify(loaded.rules);
  const validation = useServerValidation(gameId, dirty ? rules : null);
  const [previewState, preview] = usePreview(gameId);
  const [saveState, save] = useSave(gameId);
  const [resetState, reset] = useReset(gameId);
  const [testState, testEvent] = useTestEvent(gameId);
  const catalog: CatalogAction[] = useMemo(() => readActionCatalog(loaded?.view.actions ?? []), [loaded]);

  const saveNow = async (): Promise<boolean> => {
    if (loaded === null || rules === null) return false;
    const answer = await save.run(loaded.configVersion, rules);
    if (answer === null) return false;
    bundle.replaceConfig(answer.config, answer.meta, answer.warnings);
    setEdited(null);
    return true;
  };
  const [guardState, guard] = useUnsavedGuard(dirty);

  if (loaded === null || rules === null) {
    return (
      <section class="qv-card qv-rules" data-testid="rules-page" data-state={bundleState.error ? "failed" : "loading"}>
        <h1>{t("rules:page.heading")}</h1>
        {bundleState.error ? (
          <>
            <FormError error={bundleState.error} />
            <button type="button" class="qv-button" data-testid="rules-retry" onClick={() => void bundle.load()}>
              {t("rules:page.retry")}
            </button>
          </>
        ) : (
          <p class="qv-muted">{t("rules:page.loading")}</p>
        )}
      </section>
    );
  }

  const update = (next: Rule[]) => setEdited(next);
  const name = gameName(loaded.view.game, gameId);
  const enabled = loaded.view.flags.rules_editor;
  const check = validation.value;

  return (
    <section class="qv-card qv-rules" data-testid="rules-page" data-state="ready" data-dirty={dirty}>
      <h1>{t("rules:page.title", { game: name })}</h1>
      <p class="qv-muted" data-testid="rules-version">
        {t("rules:page.version", { version: loaded.configVersion })} · <a href={gameRouteHash("controls", gameId)}>{t("rules:page.open_controls")}</a>
      </p>
      {!enabled && (
        <p class="qv-notice" role="status" data-testid="rules-disabled">
          {t("rules:page.disabled")}
        </p>
      )}
      <div class="qv-rules-status" data-testid="rules-validation" data-valid={check?.valid ?? ""}>
        {dirty && validation.pending && <span>{t("rules:page.checking")}</span>}
        {dirty && !validation.pending && check !== null && (
          <span>{t(check.valid ? "rules:page.valid" : "rules:page.invalid", { count: check.issues.length })}</span>
        )}
        <FormError error={validation.error} />
      </div>
      <ul class="qv-rules-list" data-testid="rules-list">
        {rules.length === 0 && <li class="qv-muted">{t("rules:page.empty")}</li>}
        {rules.map((rule) => (
          <li key={rule.rule_id} data-rule={rule.rule_id} data-enabled={rule.enabled}>
            <span class="qv-rules-name">{rule.name}</span>
            <span class="qv-muted">{t(`rules:trigger.${rule.trigger.type}`)}</span>
            <span class="qv-rules-row-actions">
              <button type="button" class="qv-button qv-button-quiet" disabled={!enabled} onClick={() => setEditing(rule)}>
                {t("rules:rule.edit")}
              </button>
              <button type="button" class="qv-button qv-button-quiet" disabled={!enabled} aria-label={t("rules:rule.up")}
                onClick={() => update(moveRule(rules, rule.rule_id, -1))}>↑</button>
              <button type="button" class="qv-button qv-button-quiet" disabled={!enabled} aria-label={t("rules:rule.down")}
                onClick={() => update(moveRule(rules, rule.rule_id, 1))}>↓</button>
              <button type="button" class="qv-button qv-button-quiet" disabled={!enabled}
                onClick={() => update(duplicateRule(rules, rule.rule_id, t("rules:rule.copy_name", { name: rule.name })))}>
                {t("rules:rule.duplicate")}
              </button>
              <button type="button" class="qv-button qv-button-quiet" disabled={!enabled} data-testid="rules-remove"
                onClick={() => update(removeRule(rules, rule.rule_id))}>
                {t("rules:rule.remove")}
              </button>
            </span>
          </li>
        ))}
      </ul>
      <p class="qv-rules-toolbar">
        <button type="button" class="qv-button qv-button-quiet" data-testid="rules-add" disabled={!enabled}
          onClick={() => {
            const rule = newRule(rules, t("rules:rule.new_name", { n: rules.length + 1 }));
            update([...rules, rule]);
            setEditing(rule);
          }}>
          {t("rules:page.add_rule")}
        </button>
        <button type="button" class="qv-button" data-testid="rules-save" disabled={!dirty || saveState.busy}
          onClick={() => void saveNow()}>
          {t(saveState.busy ? "rules:page.saving" : "rules:page.save")}
        </button>
        <button type="button" class="qv-button qv-button-quiet" data-testid="rules-reset" disabled={resetState.busy || !enabled}
          onClick={async () => {
            const answer = await reset.run(loaded.configVersion);
            if (answer !== null) {
              bundle.replaceConfig(answer.config, answer.meta, answer.warnings);
              setEdited(null);
            }
          }}>
          {t("rules:page.reset")}
        </button>
      </p>
      {saveState.done && !dirty && <p role="status" data-testid="rules-saved">{t("rules:page.saved")}</p>}
      <FormError error={saveState.error ?? resetState.error ?? testState.error ?? previewState.error} />
      {saveState.error?.code === "CONFIG_VERSION_CONFLICT" && (
        <button type="button" class="qv-button qv-button-quiet" data-testid="rules-reload" onClick={() => {
          setEdited(null);
          void bundle.load();
        }}>
          {t("rules:page.reload")}
        </button>
      )}
      {testState.done && <p role="status" data-testid="rules-test-sent">{t("rules:modal.test_sent")}</p>}
      {previewState.value !== null && (
        <pre class="qv-rules-preview" data-testid="rules-preview-result">{JSON.stringify(previewState.value.response, null, 2)}</pre>
      )}
      <PayloadPreview value={rules} />
      <RuleModal
        rule={editing}
        catalog={catalog}
        gifts={gifts.gifts}
        canTest={loaded.view.flags.rule_test_event}
        onPreview={(rule) => void preview.preview(replaceRule(rules, rule), sampleEvent(rule.trigger))}
        onTest={(rule) => void testEvent.run(sampleEvent(rule.trigger))}
        onDone={(rule) => {
          update(replaceRule(rules, rule));
          setEditing(null);
        }}
        onClose={() => setEditing(null)}
      />
      <UnsavedDialog open={guardState.asking} saving={guardState.saving} onAnswer={(answer) => void guard.answer(answer, saveNow)} />
    </section>
  );
}
