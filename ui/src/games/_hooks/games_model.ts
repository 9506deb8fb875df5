// ui/src/games/_hooks/games_model.ts - the records of the catalogue and of the game sessions as the
// back end answers them (`games_list`, `game_sessions_list`), read leniently so that a screen never
// breaks on a missing value.
export type Platform = "roblox" | "gta" | "web";

export interface GameImage {
  image_id: string;
  url: string;
  width: number;
  height: number;
}

export interface KitRelease {
  release_id: string;
  version: string;
  target: string;
  size_bytes: number;
}

export interface GameAction {
  action_key: string;
  name_i18n: Record<string, string>;
}

export interface GameSummary {
  game_id: string;
  slug: string;
  name: string;
  platform: string;
  actions: GameAction[];
  cover: GameImage | null;
  icon: GameImage | null;
  release: KitRelease | null;
  play_url: string | null;
}

export interface GamesPage {
  items: GameSummary[];
  next_cursor: string | null;
  rules_editor_enabled: boolean;
  enabled_platforms: Platform[];
}

export interface SessionItem {
  game_session_id: string;
  live_id: string;
  game_id: string;
  game_name: string;
  platform: string;
  started_at: string;
  ended_at: string | null;
  duration_seconds: number | null;
  unique_id: string;
}

export interface ActiveSession {
  game_session_id: string;
  live_id: string;
  game_id: string;
  started_at: string;
}

export interface SessionsPage {
  items: SessionItem[];
  next_cursor: string | null;
  active: ActiveSession | null;
}

type Json = Record<string, unknown>;

export const record = (value: unknown): Json =>
  typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Json) : {};
export const text = (value: unknown): string => (typeof value === "string" ? value : "");
export const textOrNull = (value: unknown): string | null => (typeof value === "string" ? value : null);
const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);
const count = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);

const kPlatforms: readonly Platform[] = ["roblox", "gta", "web"];

export function isPlatform(value: unknown): value is Platform {
  return kPlatforms.includes(value as Platform);
}

function readImage(value: unknown): GameImage | null {
  if (value === null || typeof value !== "object") return null;
  const v = record(value);
  return { image_id: text(v.image_id), url: text(v.url), width: count(v.width), height: count(v.height) };
}

function readRelease(value: unknown): KitRelease | null {
  if (value === null || typeof value !== "object") return null;
  const v = record(value);
  return {
    release_id: text(v.release_id),
    version: text(v.version),
    target: text(v.target),
    size_bytes: count(v.size_bytes),
  };
}

function readNames(value: unknown): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [language, name] of Object.entries(record(value))) {
    if (typeof name === "string") out[language] = name;
  }
  return out;
}

export function readGame(value: unknown): GameSummary {
  const v = record(value);
  const images = record(v.images);
  return {
    game_id: text(v.game_id),
    slug: text(v.slug),
    name: text(v.name),
    platform: text(v.platform),
    actions: list(v.actions).map((item) => {
      const action = record(item);
      return { action_key: text(action.action_key), name_i18n: readNames(action.name_i18n) };
    }),
    cover: readImage(images.cover),
    icon: readImage(images.icon),
    release: readRelease(v.release),
    play_url: textOrNull(v.play_url),
  };
}

export function readGamesPage(value: unknown): GamesPage {
  const v = record(value);
  return {
    items: list(v.items).map(readGame),
    next_cursor: textOrNull(v.next_cursor),
    rules_editor_enabled: v.rules_editor_enabled === true,
    enabled_platforms: list(v.enabled_platforms).filter(isPlatform),
  };
}

export function readSessionsPage(value: unknown): SessionsPage {
  const v = record(value);
  const active = v.active === null || typeof v.active !== "object" ? null : record(v.active);
  return {
    items: list(v.items).map((item) => {
      const s = record(item);
      const game = record(s.game);
      return {
        game_session_id: text(s.game_session_id),
        live_id: text(s.live_id),
        game_id: text(game.game_id),
        game_name: text(game.name),
        platform: text(s.platform),
        started_at: text(s.started_at),
        ended_at: textOrNull(s.ended_at),
        duration_seconds: typeof s.duration_seconds === "number" ? s.duration_seconds : null,
        unique_id: text(record(s.live).unique_id),
      };
    }),
    next_cursor: textOrNull(v.next_cursor),
    active:
      active === null
        ? null
        : {
            game_session_id: text(active.game_session_id),
            live_id: text(active.live_id),
            game_id: text(active.game_id),
            started_at: text(active.started_at),
          },
  };
}

// A game's name for an action in `language`, else in Spanish, else its key.
export function actionName(action: GameAction, language: string): string {
  return action.name_i18n[language] ?? action.name_i18n.es ?? action.action_key;
}
