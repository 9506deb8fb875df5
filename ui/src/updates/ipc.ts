// ui/src/updates/ipc.ts - the update commands the updates area calls, and the state they answer.
//
// Most commands answer the update state; `readUpdateState` reads it as the screens use it, a
// missing or unreadable part reading as a fresh installation's. `updates_install_now` answers
// nothing: what it starts shows in the next states.
import type { Ipc } from "../shared/ipc";

export type UpdateFailure = "network" | "signature" | "server" | "unsupported_platform";

export type UpdatePhase =
  | { kind: "idle" | "checking" | "up_to_date" }
  | { kind: "available"; version: string; pubDate: string | null }
  | { kind: "downloading" | "download_paused"; version: string; received: number; total: number | null }
  | { kind: "installing" | "deferred_live" | "postponed" | "downloaded"; version: string }
  | { kind: "error"; error: UpdateFailure };

// A mandatory update the cloud requires: its minimum version, the newest version it named, the
// instant by which it installs even during a live, and the seconds of the wait before the next
// attempt after a failed one.
export interface MandatoryView {
  minVersion: string;
  latestVersion: string | null;
  liveDeadlineAt: string | null;
  retrySecs: number | null;
}

export interface UpdateState {
  currentVersion: string;
  lastCheckAt: string | null;
  autoCheck: boolean;
  liveActive: boolean;
  phase: UpdatePhase;
  bannerVersion: string | null;
  updatedVersion: string | null;
  mandatory: MandatoryView | null;
}

export interface UpdateNotice {
  version: string;
  pubDate: string | null;
}

type Json = Record<string, unknown>;

const asRecord = (value: unknown): Json =>
  typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Json) : {};
const text = (value: unknown): string => (typeof value === "string" ? value : "");
const textOrNull = (value: unknown): string | null => (typeof value === "string" ? value : null);
const count = (value: unknown): number =>
  typeof value === "number" && Number.isFinite(value) && value >= 0 ? Math.floor(value) : 0;
const kFailures: readonly UpdateFailure[] = ["network", "signature", "server", "unsupported_platform"];

export function readPhase(value: unknown): UpdatePhase {
  const v = asRecord(value);
  switch (v.kind) {
    case "checking":
    case "up_to_date":
      return { kind: v.kind };
    case "available":
      return { kind: "available", version: text(v.version), pubDate: textOrNull(v.pub_date) };
    case "downloading":
    case "download_paused":
      return {
        kind: v.kind,
        version: text(v.version),
        received: count(v.received),
        total: typeof v.total === "number" ? count(v.total) : null,
      };
    case "installing":
    case "deferred_live":
    case "postponed":
    case "downloaded":
      return { kind: v.kind, version: text(v.version) };
    case "error":
      return { kind: "error", error: kFailures.find((failure) => failure === v.error) ?? "server" };
    default:
      return { kind: "idle" };
  }
}

export function readMandatory(value: unknown): MandatoryView | null {
  const v = asRecord(value);
  if (typeof v.min_version !== "string") return null;
  return {
    minVersion: v.min_version,
    latestVersion: textOrNull(v.latest_version),
    liveDeadlineAt: textOrNull(v.live_deadline_at),
    retrySecs: typeof v.retry_secs === "number" ? count(v.retry_secs) : null,
  };
}

export function readUpdateState(value: unknown): UpdateState {
  const v = asRecord(value);
  return {
    currentVersion: text(v.current_version),
    lastCheckAt: textOrNull(v.last_check_at),
    autoCheck: v.auto_check !== false,
    liveActive: v.live_active === true,
    phase: readPhase(v.state),
    bannerVersion: textOrNull(v.banner_version),
    updatedVersion: textOrNull(v.updated_version),
    mandatory: readMandatory(v.mandatory),
  };
}

export function readNotice(value: unknown): UpdateNotice | null {
  const v = asRecord(value);
  return typeof v.version === "string" ? { version: v.version, pubDate: textOrNull(v.pub_date) } : null;
}

// Whole percent of a download, or null while its size is unknown.
export function downloadPercent(received: number, total: number | null): number | null {
  if (total === null) return null;
  return Math.min(100, Math.floor((received * 100) / Math.max(total, 1)));
}

export const updatesStatus = (ipc: Ipc) => ipc.invoke<unknown>("updates_status");
export const updatesPostpone = async (ipc: Ipc) => readUpdateState(await ipc.invoke<unknown>("updates_postpone"));
export const updatesInstallNow = async (ipc: Ipc) => {
  await ipc.invoke<unknown>("updates_install_now");
};
export const updatesForceNow = async (ipc: Ipc) => readUpdateState(await ipc.invoke<unknown>("updates_force_now"));
