// ui/src/rules/_hooks/use_bundle.ts - what the editor opens with: the game, its actions, its
// configuration with its rules and version, the templates and the user's flags
// (`rules_editor_open`, five cloud requests at once in the back end).
import { useEffect, useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { type Rule, rulesOf } from "../../rules-editor-core";
import { createStore, type Store, useStore } from "../../shared/store";
import { type EditorError, type EditorView, type RulesIpc, rulesIpc } from "./ipc";

export interface Bundle {
  view: EditorView;
  rules: Rule[];
  configVersion: number;
}

export interface BundleState {
  bundle: Bundle | null;
  error: EditorError | null;
  loading: boolean;
}

// The configuration's version: the meta's `config_version`, else the configuration's own, else 0.
export function configVersionOf(view: Pick<EditorView, "config" | "meta">): number {
  for (const source of [view.meta, view.config]) {
    if (typeof source === "object" && source !== null) {
      const version = (source as Record<string, unknown>).config_version;
      if (typeof version === "number" && Number.isInteger(version) && version >= 0) return version;
    }
  }
  return 0;
}

export function toBundle(view: EditorView): Bundle {
  return { view, rules: rulesOf(view.config), configVersion: configVersionOf(view) };
}

export interface BundleModel {
  state: Store<BundleState>;
  load(): Promise<void>;
  // After a save or reset: the new configuration, keeping the rest of the view.
  replaceConfig(config: unknown, meta: unknown, warnings: unknown[]): void;
}

export function createBundle(rules: RulesIpc, gameId: string): BundleModel {
  const state = createStore<BundleState>({ bundle: null, error: null, loading: false });
  return {
    state,
    async load() {
      state.update((s) => ({ ...s, loading: true }));
      try {
        const view = await rules.open(gameId);
        state.set({ bundle: toBundle(view), error: null, loading: false });
      } catch (error) {
        state.update((s) => ({ ...s, error: error as EditorError, loading: false }));
      }
    },
    replaceConfig(config, meta, warnings) {
      const current = state.get().bundle;
      if (current === null) return;
      state.update((s) => ({ ...s, bundle: toBundle({ ...current.view, config, meta, warnings }) }));
    },
  };
}

export function useBundle(gameId: string): [BundleState, BundleModel] {
  const { ipc } = useServices();
  const model = useMemo(() => createBundle(rulesIpc(ipc), gameId), [ipc, gameId]);
  useEffect(() => {
    void model.load();
  }, [model]);
  return [useStore(model.state), model];
}
