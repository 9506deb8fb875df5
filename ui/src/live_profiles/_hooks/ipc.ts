// ui/src/live_profiles/_hooks/ipc.ts - the live-profile commands this area calls, with readers
// that turn each answer into the area's records. A reader never throws: a missing or ill-typed
// member reads as its empty value.
import type { Ipc } from "../../shared/ipc";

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
  };
}
