// ui/src/rules/_hooks/use_reset.ts - putting the game's rules back to the game's defaults
// (`rules_reset`) at the version they were opened at.
import { useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { useStore } from "../../shared/store";
import { type ConfigView, rulesIpc, type RulesIpc } from "./ipc";
import { type ActionModel, type ActionState, createAction } from "./action_state";

export type ResetModel = ActionModel<[number], ConfigView>;

export function createReset(rules: RulesIpc, gameId: string): ResetModel {
  return createAction((expectedConfigVersion: number) => rules.reset(gameId, expectedConfigVersion));
}

export function useReset(gameId: string): [ActionState, ResetModel] {
  const { ipc } = useServices();
  const model = useMemo(() => createReset(rulesIpc(ipc), gameId), [ipc, gameId]);
  return [useStore(model.state), model];
}
