// ui/src/rules/_hooks/use_save.ts - saving the rules at the version they were opened at
// (`rules_save`). A refusal for a newer version in the cloud ("CONFIG_VERSION_CONFLICT") carries
// the cloud's current version, which the page offers to reload.
import { useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import type { Rule } from "../../rules-editor-core";
import { useStore } from "../../shared/store";
import { type ConfigView, rulesIpc, type RulesIpc } from "./ipc";
import { type ActionModel, type ActionState, createAction } from "./action_state";

export type SaveModel = ActionModel<[number, Rule[]], ConfigView>;

export function createSave(rules: RulesIpc, gameId: string): SaveModel {
  return createAction((expectedConfigVersion: number, list: Rule[]) => rules.save(gameId, expectedConfigVersion, list));
}

export function useSave(gameId: string): [ActionState, SaveModel] {
  const { ipc } = useServices();
  const model = useMemo(() => createSave(rulesIpc(ipc), gameId), [ipc, gameId]);
  return [useStore(model.state), model];
}
