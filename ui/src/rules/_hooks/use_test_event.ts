// ui/src/rules/_hooks/use_test_event.ts - sending a sample event to the game through the cloud
// (`rules_test_event`), offered when the user's flag "rule_test_event" is on.
import { useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { useStore } from "../../shared/store";
import { rulesIpc, type RulesIpc } from "./ipc";
import { type ActionModel, type ActionState, createAction } from "./action_state";

export type TestEventModel = ActionModel<[Record<string, unknown>], { response: unknown }>;

export function createTestEvent(rules: RulesIpc, gameId: string): TestEventModel {
  return createAction((event: Record<string, unknown>) => rules.testEvent(gameId, event));
}

export function useTestEvent(gameId: string): [ActionState, TestEventModel] {
  const { ipc } = useServices();
  const model = useMemo(() => createTestEvent(rulesIpc(ipc), gameId), [ipc, gameId]);
  return [useStore(model.state), model];
}
