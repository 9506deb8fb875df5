// ui/src/rules/_hooks/use_server_validation.ts - the cloud's check of the rules being edited
// (`rules_validate`), asked again a moment after each change; only the newest answer counts and a
// superseded one stays silent.
import { useEffect, useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { overLimit, type Rule } from "../../rules-editor-core";
import { useStore } from "../../shared/store";
import { rulesIpc, type RulesIpc, type ValidationView } from "./ipc";
import { createLatest, type Latest, type LatestState } from "./latest";

export const kValidateDelayMs = 400;

export function createServerValidation(rules: RulesIpc, gameId: string): Latest<ValidationView> & {
  validate(list: Rule[]): Promise<void>;
} {
  const latest = createLatest<ValidationView>();
  return {
    ...latest,
    validate(list) {
      // A list over the bound is refused locally; the page shows the size instead.
      if (overLimit(list)) {
        latest.clear();
        return Promise.resolve();
      }
      return latest.run((seq) => rules.validate(gameId, list, seq));
    },
  };
}

export function useServerValidation(gameId: string, list: Rule[] | null): LatestState<ValidationView> {
  const { ipc } = useServices();
  const model = useMemo(() => createServerValidation(rulesIpc(ipc), gameId), [ipc, gameId]);
  useEffect(() => {
    if (list === null) return;
    const timer = setTimeout(() => void model.validate(list), kValidateDelayMs);
    return () => clearTimeout(timer);
  }, [model, list]);
  return useStore(model.state);
}
