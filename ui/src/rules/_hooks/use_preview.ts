// ui/src/rules/_hooks/use_preview.ts - what the cloud would do with a sample event under the
// rules being edited (`rules_preview`); only the newest answer counts.
import { useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import type { Rule } from "../../rules-editor-core";
import { useStore } from "../../shared/store";
import { type PreviewView, rulesIpc, type RulesIpc } from "./ipc";
import { createLatest, type Latest, type LatestState } from "./latest";

export function createPreview(rules: RulesIpc, gameId: string): Latest<PreviewView> & {
  preview(list: Rule[], event: Record<string, unknown>): Promise<void>;
} {
  const latest = createLatest<PreviewView>();
  return { ...latest, preview: (list, event) => latest.run((seq) => rules.preview(gameId, list, seq, event)) };
}

export function usePreview(gameId: string): [LatestState<PreviewView>, ReturnType<typeof createPreview>] {
  const { ipc } = useServices();
  const model = useMemo(() => createPreview(rulesIpc(ipc), gameId), [ipc, gameId]);
  return [useStore(model.state), model];
}
