// ui/src/games/_hooks/kit_model.ts - installed kits and their install progress as the kits
// commands answer them, and what a game's card shows of its kit.
//
// A kit failure comes with the code of its `KitError` and the key "games:kit.errors.<code>"; a
// code outside the list below shows the generic text.
import type { CommandError } from "../../shared/ipc";
import { type GameSummary, record, text, textOrNull } from "./games_model";

export type KitTarget = "gtav" | "fivem" | "web";
export type KitPhase = "downloading" | "verifying" | "installing";

export interface InstalledKit {
  game_id: string;
  slug: string;
  version: string;
  target: KitTarget;
  root: string;
  entry: string | null;
  conflicts: string[];
  installed_at: string;
}

export interface KitProgress {
  game_id: string;
  phase: KitPhase;
  received: number;
  total: number;
}

export interface GtaInstall {
  path: string;
  store: "steam" | "epic" | "rockstar" | "manual";
  edition: "enhanced" | "legacy";
  writable: boolean;
  scripthookv: boolean;
  shvdn3: boolean;
}

export interface PickedFolder {
  path: string;
  gta: GtaInstall | null;
}

export interface UninstallOutcome {
  removed: string[];
  kept: string[];
}

export const kKitErrorCodes = [
  "no_release",
  "release_invalid",
  "url_not_allowed",
  "download_failed",
  "too_large",
  "sha_mismatch",
  "signature_invalid",
  "manifest_invalid",
  "manifest_mismatch",
  "archive_invalid",
  "folder_required",
  "folder_invalid",
  "folder_not_writable",
  "install_failed",
  "not_installed",
  "busy",
  "record_invalid",
] as const;

const kTargets: readonly KitTarget[] = ["gtav", "fivem", "web"];
const kPhases: readonly KitPhase[] = ["downloading", "verifying", "installing"];
const kStores: readonly GtaInstall["store"][] = ["steam", "epic", "rockstar", "manual"];

const texts = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : [];
const bytes = (value: unknown): number =>
  typeof value === "number" && Number.isFinite(value) && value > 0 ? value : 0;

export function isKitTarget(value: unknown): value is KitTarget {
  return kTargets.includes(value as KitTarget);
}

export function readInstalledKit(value: unknown): InstalledKit {
  const v = record(value);
  return {
    game_id: text(v.game_id),
    slug: text(v.slug),
    version: text(v.version),
    target: isKitTarget(v.target) ? v.target : "web",
    root: text(v.root),
    entry: textOrNull(v.entry),
    conflicts: texts(v.conflicts),
    installed_at: text(v.installed_at),
  };
}

export function readInstalledKits(value: unknown): InstalledKit[] {
  return Array.isArray(value) ? value.map(readInstalledKit) : [];
}

// A "kits://progress" payload, or null when it is not one.
export function readProgress(value: unknown): KitProgress | null {
  const v = record(value);
  const phase = kPhases.find((item) => item === v.phase);
  if (typeof v.game_id !== "string" || phase === undefined) return null;
  return { game_id: v.game_id, phase, received: bytes(v.received), total: bytes(v.total) };
}

export function readGtaInstall(value: unknown): GtaInstall {
  const v = record(value);
  return {
    path: text(v.path),
    store: kStores.find((item) => item === v.store) ?? "manual",
    edition: v.edition === "enhanced" ? "enhanced" : "legacy",
    writable: v.writable === true,
    scripthookv: v.scripthookv === true,
    shvdn3: v.shvdn3 === true,
  };
}

export function readPickedFolder(value: unknown): PickedFolder | null {
  if (value === null || typeof value !== "object") return null;
  const v = record(value);
  return { path: text(v.path), gta: v.gta === null || typeof v.gta !== "object" ? null : readGtaInstall(v.gta) };
}

export function readUninstallOutcome(value: unknown): UninstallOutcome {
  const v = record(value);
  return { removed: texts(v.removed), kept: texts(v.kept) };
}

// Whole percent of the bytes received, 0 to 100; 0 while the total is unknown.
export function progressPercent(progress: KitProgress): number {
  if (progress.total === 0) return 0;
  return Math.min(100, Math.floor((progress.received * 100) / progress.total));
}

// The text key of a kit command's failure.
export function kitErrorKey(error: CommandError): string {
  return (kKitErrorCodes as readonly string[]).includes(error.code) ? `games:kit.errors.${error.code}` : error.i18n_key;
}

// Where a game's kit goes: the published release's target, else what its platform installs.
export function gameKitTarget(game: GameSummary): KitTarget | null {
  if (game.release !== null && isKitTarget(game.release.target)) return game.release.target;
  if (game.platform === "web") return "web";
  if (game.platform === "gta") return "gtav";
  return null;
}

// A gtav or fivem kit goes into a folder the user chooses; a web kit into the agent's own.
export function needsFolder(target: KitTarget): boolean {
  return target !== "web";
}

export type KitStatus = "none" | "no_release" | "available" | "installing" | "installed" | "update";

// What a game's card shows of its kit.
export function kitStatus(game: GameSummary, installed: InstalledKit | undefined, installing: boolean): KitStatus {
  if (gameKitTarget(game) === null) return "none";
  if (installing) return "installing";
  if (installed !== undefined) {
    return game.release !== null && game.release.version !== installed.version ? "update" : "installed";
  }
  return game.release === null ? "no_release" : "available";
}
