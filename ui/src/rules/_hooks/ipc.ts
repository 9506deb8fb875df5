// ui/src/rules/_hooks/ipc.ts - the rules editor's commands, typed.
//
// Every editor command rejects with an `EditorError`: a `CommandError` whose `issues`, `warnings`
// and `current_config_version` carry what the cloud said about the rules. "SUPERSEDED" (empty
// translation key) means a newer validation or preview took over; the UI stays silent about it.
import { type CommandError, type Ipc, toCommandError } from "../../shared/ipc";
import type { Rule } from "../../rules-editor-core";

export interface EditorError extends CommandError {
  issues: unknown[];
  warnings: unknown[];
  current_config_version: number | null;
}

export const kSuperseded = "SUPERSEDED";

export interface EditorView {
  game: Record<string, unknown> | null;
  actions: Record<string, unknown>[];
  config: unknown;
  meta: unknown;
  warnings: unknown[];
  templates: unknown[];
  flags: { rules_editor: boolean; rule_test_event: boolean };
}

export interface GiftsView {
  catalog_version: string;
  items: Record<string, unknown>[];
  user_region: string | null;
}

export interface ValidationView {
  seq: number;
  valid: boolean;
  document_bytes: number;
  issues: unknown[];
  warnings: unknown[];
}

export interface PreviewView {
  seq: number;
  response: unknown;
}

export interface ConfigView {
  config: unknown;
  meta: unknown;
  warnings: unknown[];
}

export function toEditorError(raw: unknown): EditorError {
  const error = toCommandError(raw);
  // "SUPERSEDED" comes with an empty key on purpose: nothing is shown for it.
  return {
    ...error,
    i18n_key: error.code === kSuperseded ? "" : error.i18n_key,
    issues: error.issues ?? [],
    warnings: error.warnings ?? [],
    current_config_version: error.current_config_version ?? null,
  };
}

async function call<T>(ipc: Ipc, cmd: string, args: Record<string, unknown>): Promise<T> {
  try {
    return await ipc.invoke<T>(cmd, args);
  } catch (error) {
    throw toEditorError(error);
  }
}

// The rules commands over `ipc`; the editor commands reject with an `EditorError`.
export interface RulesIpc {
  open(gameId: string): Promise<EditorView>;
  gifts(): Promise<GiftsView>;
  validate(gameId: string, rules: Rule[], seq: number): Promise<ValidationView>;
  preview(gameId: string, rules: Rule[], seq: number, event: unknown): Promise<PreviewView>;
  save(gameId: string, expectedConfigVersion: number, rules: Rule[]): Promise<ConfigView>;
  reset(gameId: string, expectedConfigVersion: number): Promise<ConfigView>;
  testEvent(gameId: string, event: unknown): Promise<{ response: unknown }>;
  setUnsaved(unsaved: boolean): Promise<void>;
  quitNow(): Promise<void>;
}

export function rulesIpc(ipc: Ipc): RulesIpc {
  return {
    open: (gameId) => call(ipc, "rules_editor_open", { gameId }),
    gifts: () => call(ipc, "rules_gifts", {}),
    validate: (gameId, rules, seq) => call(ipc, "rules_validate", { gameId, rules, seq }),
    preview: (gameId, rules, seq, event) => call(ipc, "rules_preview", { gameId, rules, seq, event }),
    save: (gameId, expectedConfigVersion, rules) =>
      call(ipc, "rules_save", { gameId, expectedConfigVersion, rules }),
    reset: (gameId, expectedConfigVersion) => call(ipc, "rules_reset", { gameId, expectedConfigVersion }),
    testEvent: (gameId, event) => call(ipc, "rules_test_event", { gameId, event }),
    setUnsaved: async (unsaved) => {
      await ipc.invoke("rules_set_unsaved", { unsaved });
    },
    quitNow: async () => {
      await ipc.invoke("app_quit_now");
    },
  };
}
