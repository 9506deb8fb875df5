// ui/src/live_profiles/_hooks/ipc.ts - the live-profile commands this area calls, with readers
// that turn each answer into the area's records. A reader never throws: a missing or ill-typed
// member reads as its empty value.
import type { Ipc } from "../../shared/ipc";
import { type FrontWindow, readFrontWindow } from "../target";

export interface ProfileSummary {
  profile_id: string;
  name: string;
  games: string[];
  profile_version: number;
  server_version: number;
  // Changed here and not yet in the cloud.
  dirty: boolean;
  updated_at_ms: number;
  rules: number;
  input_enabled: boolean;
}

export interface LpSettings {
  allow_games_start_live: boolean;
  tts_timeout_ms: number;
  panic_shortcut: string;
  panic_shortcut_registered: boolean;
}

export type SyncMode = "idle" | "cloud" | "local_only" | "offline";

export interface SyncConflict {
  profile_id: string;
  copy_id: string;
  copy_name: string;
}

export interface SyncStatus {
  mode: SyncMode;
  last_sync_ms: number | null;
  last_error: string | null;
  last_error_profile: string | null;
  pending: number;
  conflicts: SyncConflict[];
}

export type ActiveReason = "live_game" | "game" | "chosen" | "none";

export interface ActiveStatus {
  profile_id: string | null;
  name: string | null;
  reason: ActiveReason;
  game_id: string | null;
  live_game_id: string | null;
  chosen_id: string | null;
  invalid: boolean;
  invalid_rules: string[];
}

type Json = Record<string, unknown>;

const record = (value: unknown): Json =>
  typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Json) : {};
const text = (value: unknown): string => (typeof value === "string" ? value : "");
const textOrNull = (value: unknown): string | null => (typeof value === "string" ? value : null);
const number = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);
const texts = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : [];

export function readSummary(value: unknown): ProfileSummary {
  const v = record(value);
  return {
    profile_id: text(v.profile_id),
    name: text(v.name),
    games: texts(v.games),
    profile_version: number(v.profile_version),
    server_version: number(v.server_version),
    dirty: v.dirty === true,
    updated_at_ms: number(v.updated_at_ms),
    rules: number(v.rules),
    input_enabled: v.input_enabled === true,
  };
}

// The list as the agent orders it; an element without an id is left out.
export function readSummaries(value: unknown): ProfileSummary[] {
  return Array.isArray(value) ? value.map(readSummary).filter((summary) => summary.profile_id !== "") : [];
}

export function readSettings(value: unknown): LpSettings {
  const v = record(value);
  return {
    allow_games_start_live: v.allow_games_start_live === true,
    tts_timeout_ms: number(v.tts_timeout_ms),
    panic_shortcut: text(v.panic_shortcut),
    panic_shortcut_registered: v.panic_shortcut_registered === true,
  };
}

const kSyncModes: readonly SyncMode[] = ["idle", "cloud", "local_only", "offline"];

export function readSyncStatus(value: unknown): SyncStatus {
  const v = record(value);
  const conflicts = Array.isArray(v.conflicts)
    ? v.conflicts.map(record).map((c) => ({
        profile_id: text(c.profile_id),
        copy_id: text(c.copy_id),
        copy_name: text(c.copy_name),
      }))
    : [];
  return {
    mode: kSyncModes.find((mode) => mode === v.mode) ?? "idle",
    last_sync_ms: typeof v.last_sync_ms === "number" ? v.last_sync_ms : null,
    last_error: textOrNull(v.last_error),
    last_error_profile: textOrNull(v.last_error_profile),
    pending: number(v.pending),
    conflicts,
  };
}

const kReasons: readonly ActiveReason[] = ["live_game", "game", "chosen", "none"];

export function readActive(value: unknown): ActiveStatus {
  const v = record(value);
  return {
    profile_id: textOrNull(v.profile_id),
    name: textOrNull(v.name),
    reason: kReasons.find((reason) => reason === v.reason) ?? "none",
    game_id: textOrNull(v.game_id),
    live_game_id: textOrNull(v.live_game_id),
    chosen_id: textOrNull(v.chosen_id),
    invalid: v.invalid === true,
    invalid_rules: texts(v.invalid_rules),
  };
}

export interface LpIpc {
  list(): Promise<ProfileSummary[]>;
  duplicate(profileId: string): Promise<ProfileSummary>;
  remove(profileId: string): Promise<void>;
  settingsGet(): Promise<LpSettings>;
  settingsSet(settings: LpSettings): Promise<LpSettings>;
  syncNow(): Promise<SyncStatus>;
  active(): Promise<ActiveStatus>;
  // Null (sent as "") goes back to choosing by game.
  setActive(profileId: string | null): Promise<ActiveStatus>;
  // The game of the live; null for none.
  setLiveGame(gameId: string | null): Promise<ActiveStatus>;
  // Through the file dialog: the written path, null when the user cancelled.
  exportProfile(profileId: string): Promise<string | null>;
  // Through the file dialog: false when the user cancelled.
  importProfile(): Promise<boolean>;
}

export function createLpIpc(ipc: Ipc): LpIpc {
  return {
    list: async () => readSummaries(await ipc.invoke<unknown>("live_profiles_list")),
    duplicate: async (profileId) => readSummary(await ipc.invoke<unknown>("live_profiles_duplicate", { profileId })),
    remove: async (profileId) => {
      await ipc.invoke<unknown>("live_profiles_delete", { profileId });
    },
    settingsGet: async () => readSettings(await ipc.invoke<unknown>("live_profiles_settings_get")),
    settingsSet: async (settings) =>
      readSettings(await ipc.invoke<unknown>("live_profiles_settings_set", { settings })),
    syncNow: async () => readSyncStatus(await ipc.invoke<unknown>("live_profiles_sync_now")),
    active: async () => readActive(await ipc.invoke<unknown>("live_profiles_active")),
    setActive: async (profileId) =>
      readActive(await ipc.invoke<unknown>("live_profiles_set_active", { profileId: profileId ?? "" })),
    setLiveGame: async (gameId) => readActive(await ipc.invoke<unknown>("live_profiles_set_live_game", { gameId })),
    exportProfile: async (profileId) => textOrNull(await ipc.invoke<unknown>("live_profiles_export", { profileId })),
    importProfile: async () => (await ipc.invoke<unknown>("live_profiles_import")) !== null,
  };
}

// What the orchestrator does now, as "live_profiles_status" and "live_profiles://status" tell it.
export type RunState = "queued" | "running" | "done" | "skipped" | "failed" | "cancelled";

export interface ActivityAction {
  kind: string;
  label: string;
  status: RunState;
  reason: string | null;
  code: string | null;
}

export interface ActivityEntry {
  run_id: number;
  ts_ms: number;
  rule_id: string;
  rule_name: string;
  nickname: string;
  trigger: { kind: string; label: string; count: number };
  status: RunState;
  reason: string | null;
  actions: ActivityAction[];
  test: boolean;
}

export interface OrchestratorState {
  profile_id: string | null;
  armed: boolean;
  live_id: string | null;
  // Left of test mode; null when it is off.
  test_mode_left_ms: number | null;
  pending_runs: number;
  in_flight: number;
  events_dropped: number;
  invalid_rules: number;
}

export type PermissionState = "not_needed" | "granted" | "denied";

export interface RuntimeStatus {
  orchestrator: OrchestratorState;
  permission: { state: PermissionState; hint_code: string | null };
}

const kRunStates: readonly RunState[] = ["queued", "running", "done", "skipped", "failed", "cancelled"];
const runState = (value: unknown): RunState => kRunStates.find((state) => state === value) ?? "done";
const numberOrNull = (value: unknown): number | null =>
  typeof value === "number" && Number.isFinite(value) ? value : null;

export function readOrchestrator(value: unknown): OrchestratorState {
  const v = record(value);
  const arming = record(v.arming);
  return {
    profile_id: textOrNull(v.profile_id),
    armed: arming.armed === true,
    live_id: textOrNull(arming.live_id),
    test_mode_left_ms: numberOrNull(arming.test_mode_left_ms),
    pending_runs: number(v.pending_runs),
    in_flight: number(v.in_flight),
    events_dropped: number(record(v.metrics).events_dropped),
    invalid_rules: Array.isArray(v.invalid_rules) ? v.invalid_rules.length : 0,
  };
}

const kPermissions: readonly PermissionState[] = ["not_needed", "granted", "denied"];

export function readRuntimeStatus(value: unknown): RuntimeStatus {
  const v = record(value);
  const permission = record(v.permission);
  return {
    orchestrator: readOrchestrator(v.orchestrator),
    permission: {
      state: kPermissions.find((state) => state === permission.state) ?? "not_needed",
      hint_code: textOrNull(permission.hint_code),
    },
  };
}

export function readEntry(value: unknown): ActivityEntry {
  const v = record(value);
  const trigger = record(v.trigger);
  return {
    run_id: number(v.run_id),
    ts_ms: number(v.ts_ms),
    rule_id: text(v.rule_id),
    rule_name: text(v.rule_name),
    nickname: text(v.nickname),
    trigger: { kind: text(trigger.kind), label: text(trigger.label), count: number(trigger.count) },
    status: runState(v.status),
    reason: textOrNull(v.reason),
    actions: Array.isArray(v.actions)
      ? v.actions.map(record).map((a) => ({
          kind: text(a.kind),
          label: text(a.label),
          status: runState(a.status),
          reason: textOrNull(a.reason),
          code: textOrNull(a.code),
        }))
      : [],
    test: v.test === true,
  };
}

// The entries of an activity answer or event, in the agent's order.
export function readEntries(value: unknown): ActivityEntry[] {
  const entries = record(value).entries;
  return Array.isArray(entries) ? entries.map(readEntry) : [];
}

// A run still to be finished: one that can be cancelled.
export const isOpen = (entry: ActivityEntry): boolean => entry.status === "queued" || entry.status === "running";

export interface RuntimeIpc {
  status(): Promise<RuntimeStatus>;
  activity(limit: number): Promise<ActivityEntry[]>;
  // Each answers how many runs ended.
  clearQueue(): Promise<number>;
  emergencyStop(): Promise<number>;
  cancelRun(runId: number): Promise<boolean>;
  setTestMode(on: boolean): Promise<RuntimeStatus>;
}

export function createRuntimeIpc(ipc: Ipc): RuntimeIpc {
  const count = (value: unknown) => number(record(value).cancelled);
  return {
    status: async () => readRuntimeStatus(await ipc.invoke<unknown>("live_profiles_status")),
    activity: async (limit) => readEntries(await ipc.invoke<unknown>("live_profiles_activity", { limit })),
    clearQueue: async () => count(await ipc.invoke<unknown>("live_profiles_clear_queue")),
    emergencyStop: async () => count(await ipc.invoke<unknown>("live_profiles_emergency_stop")),
    cancelRun: async (runId) =>
      record(await ipc.invoke<unknown>("live_profiles_cancel_run", { runId })).cancelled === true,
    setTestMode: async (on) => readRuntimeStatus(await ipc.invoke<unknown>("live_profiles_test_mode_set", { on })),
  };
}

// The editor's commands: a stored profile, its save, a new document from a template, the sound
// field's file dialog, check and preview, and the detection of the window in front.
export interface ProfileDetail {
  profile: unknown;
  summary: ProfileSummary;
}

export interface SoundCheck {
  ok: boolean;
  audio_ms: number | null;
  code: string | null;
}

export interface EditorIpc {
  get(profileId: string): Promise<ProfileDetail>;
  // Without an id the agent stores a new profile and gives it one.
  save(profile: unknown, profileId: string | null): Promise<ProfileDetail>;
  template(kind: string, lang: string, name: string): Promise<unknown>;
  // The chosen path, null when the user cancelled.
  pickSound(): Promise<string | null>;
  checkSound(path: string, volume: number): Promise<SoundCheck>;
  previewSound(path: string, volume: number): Promise<SoundCheck>;
  // The window in front once `delayMs` passed; null when it was this application's or none.
  detectTarget(delayMs: number): Promise<FrontWindow | null>;
}

export const readDetail = (value: unknown): ProfileDetail => ({
  profile: record(value).profile ?? null,
  summary: readSummary(value),
});

export const readSoundCheck = (value: unknown): SoundCheck => {
  const v = record(value);
  return { ok: v.ok === true, audio_ms: numberOrNull(v.audio_ms), code: textOrNull(v.code) };
};

export function createEditorIpc(ipc: Ipc): EditorIpc {
  return {
    get: async (profileId) => readDetail(await ipc.invoke<unknown>("live_profiles_get", { profileId })),
    save: async (profile, profileId) =>
      readDetail(await ipc.invoke<unknown>("live_profiles_save", { profile, profileId: profileId ?? "" })),
    template: (kind, lang, name) => ipc.invoke<unknown>("live_profiles_template", { kind, lang, name }),
    pickSound: async () => textOrNull(await ipc.invoke<unknown>("live_profiles_pick_sound")),
    checkSound: async (path, volume) =>
      readSoundCheck(await ipc.invoke<unknown>("live_profiles_check_sound", { path, volume })),
    previewSound: async (path, volume) =>
      readSoundCheck(await ipc.invoke<unknown>("live_profiles_preview_sound", { path, volume })),
    detectTarget: async (delayMs) =>
      readFrontWindow(await ipc.invoke<unknown>("live_profiles_detect_target", { delayMs })),
  };
}
