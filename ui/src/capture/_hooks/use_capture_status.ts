// ui/src/capture/_hooks/use_capture_status.ts - the capture session's status: `capture_status`,
// then every "capture://status".
//
// The start and stop commands answer a status too; `offer` takes such an answer only when no
// "capture://status" arrived after the command was sent, since the session publishes its later
// states while the command's answer is still on its way.
import { useEffect, useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { type CommandError, type Ipc, toCommandError } from "../../shared/ipc";
import { offLiveBeat, onLiveBeat } from "../../shared/live_beat";
import { createStore, type Store, useStore } from "../../shared/store";

export const kCaptureStates = [
  "idle",
  "locating_chrome",
  "launching",
  "checking_session",
  "needs_login",
  "verifying_ownership",
  "waiting_for_live",
  "connecting",
  "streaming",
  "paused",
  "reconnecting",
  "ended",
] as const;

export type CaptureState = (typeof kCaptureStates)[number];

export const kCounterKeys = [
  "diamonds",
  "gifts",
  "likes",
  "comments",
  "viewers",
  "follows",
  "shares",
  "subscribes",
] as const;

export type CounterKey = (typeof kCounterKeys)[number];
export type LiveCounters = Record<CounterKey, number>;

export interface TikTokAccount {
  userId: string;
  uniqueId: string;
  nickname: string;
}

export interface LiveInfo {
  liveId: string;
  roomId: string;
  uniqueId: string;
  observer: boolean;
  startedAt: string;
}

export interface OwnershipView {
  result: string;
  uniqueId: string | null;
  linkedUniqueId: string | null;
  presentedUniqueId: string | null;
}

export interface CaptureStatusView {
  state: CaptureState;
  observer: boolean;
  uniqueId: string | null;
  account: TikTokAccount | null;
  live: LiveInfo | null;
  counters: LiveCounters;
  reconnectAttempt: number;
  maxReconnects: number;
  lastError: string | null;
  noSessionWarning: boolean;
  observerAllowed: boolean;
  ownership: OwnershipView | null;
}

type Json = Record<string, unknown>;

const asRecord = (value: unknown): Json | null =>
  typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Json) : null;
const text = (value: unknown): string => (typeof value === "string" ? value : "");
const textOrNull = (value: unknown): string | null => (typeof value === "string" ? value : null);
const count = (value: unknown): number =>
  typeof value === "number" && Number.isFinite(value) && value >= 0 ? Math.floor(value) : 0;

function readAccount(value: unknown): TikTokAccount | null {
  const v = asRecord(value);
  return v === null ? null : { userId: text(v.userId), uniqueId: text(v.uniqueId), nickname: text(v.nickname) };
}

function readLive(value: unknown): LiveInfo | null {
  const v = asRecord(value);
  if (v === null) {
    return null;
  }
  return {
    liveId: text(v.liveId),
    roomId: text(v.roomId),
    uniqueId: text(v.uniqueId),
    observer: v.observer === true,
    startedAt: text(v.startedAt),
  };
}

function readOwnership(value: unknown): OwnershipView | null {
  const v = asRecord(value);
  if (v === null) {
    return null;
  }
  return {
    result: text(v.result),
    uniqueId: textOrNull(v.uniqueId),
    linkedUniqueId: textOrNull(v.linkedUniqueId),
    presentedUniqueId: textOrNull(v.presentedUniqueId),
  };
}

export const kZeroCounters: Readonly<LiveCounters> = readCounters(null);

export function readCounters(value: unknown): LiveCounters {
  const v = asRecord(value) ?? {};
  const counters = {} as LiveCounters;
  for (const key of kCounterKeys) {
    counters[key] = count(v[key]);
  }
  return counters;
}

// The status as the screens use it; a missing or unknown part reads as the empty snapshot's.
export function readCaptureStatus(value: unknown): CaptureStatusView {
  const v = asRecord(value) ?? {};
  const state = kCaptureStates.find((name) => name === v.state) ?? "idle";
  return {
    state,
    observer: v.observer === true,
    uniqueId: textOrNull(v.uniqueId),
    account: readAccount(v.account),
    live: readLive(v.live),
    counters: readCounters(v.counters),
    reconnectAttempt: count(v.reconnectAttempt),
    maxReconnects: count(v.maxReconnects),
    lastError: textOrNull(v.lastError),
    noSessionWarning: v.noSessionWarning === true,
    observerAllowed: v.observerAllowed === true,
    ownership: readOwnership(v.ownership),
  };
}

// A session is in progress from its launch until it ends or is stopped.
export function isRunning(state: CaptureState): boolean {
  return state !== "idle" && state !== "ended";
}

export interface CaptureStatusState {
  value: CaptureStatusView | null;
  error: CommandError | null;
}

export interface CaptureStatus {
  state: Store<CaptureStatusState>;
  start(): Promise<void>;
  reload(): Promise<void>;
  // A mark to pass to `offer`: how many statuses have been taken so far.
  mark(): number;
  // Takes a command's answer unless a newer status arrived since `mark`.
  offer(answer: unknown, mark: number): void;
  stop(): void;
}

export function createCaptureStatus(ipc: Ipc): CaptureStatus {
  const state = createStore<CaptureStatusState>({ value: null, error: null });
  let taken = 0;
  let unlisten: (() => void) | null = null;
  let stopped = false;

  let waiting: { payload: unknown } | null = null;
  const show = () => {
    if (waiting !== null) {
      state.set({ value: readCaptureStatus(waiting.payload), error: null });
      waiting = null;
    }
  };
  // A command's answer shows at once; a status event on the live beat, with the feed's news.
  const take = (payload: unknown) => {
    taken++;
    offLiveBeat(show);
    waiting = null;
    state.set({ value: readCaptureStatus(payload), error: null });
  };
  const takeEvent = (payload: unknown) => {
    taken++;
    waiting = { payload };
    onLiveBeat(show);
  };
  const reload = async () => {
    const mark = taken;
    try {
      const answer = await ipc.invoke<unknown>("capture_status");
      if (mark === taken) {
        take(answer);
      }
    } catch (raw) {
      state.update((s) => ({ ...s, error: toCommandError(raw) }));
    }
  };

  return {
    state,
    async start() {
      const stop = await ipc.listen("capture://status", takeEvent);
      if (stopped) {
        stop();
        return;
      }
      unlisten = stop;
      await reload();
    },
    reload,
    mark: () => taken,
    offer(answer, mark) {
      if (mark === taken) {
        take(answer);
      }
    },
    stop() {
      stopped = true;
      unlisten?.();
      unlisten = null;
      offLiveBeat(show);
      waiting = null;
    },
  };
}

export function useCaptureStatus(): [CaptureStatusState, CaptureStatus] {
  const { ipc } = useServices();
  const status = useMemo(() => createCaptureStatus(ipc), [ipc]);
  useEffect(() => {
    void status.start();
    return () => status.stop();
  }, [status]);
  return [useStore(status.state), status];
}

// Why a session ended, as "lastError" names it: the live-ended reasons, the refused ownership
// checks and the start failures. Anything else is one of the capture's own short texts.
const kEndReasons: readonly string[] = [
  "user_stop",
  "live_ended",
  "browser_closed",
  "chrome_crashed",
  "login_timeout",
  "ownership_mismatch",
  "not_live",
  "chrome_not_found",
  "launch_failed",
  "link_tiktok_taken",
  "ownership_unavailable",
];

const kCaptureErrors: readonly string[] = [
  "cdp",
  "cdp_timeout",
  "invalid_unique_id",
  "observer_not_allowed",
  "own_live_not_allowed",
  "already_running",
  "account_unreadable",
];

// The catalogue key of a capture code, or null when the catalogue has no text for it.
export function captureTextKey(code: string): string | null {
  if (kEndReasons.includes(code)) {
    return `agent:capture.end_reason.${code}`;
  }
  if (kCaptureErrors.includes(code)) {
    return `agent:capture.errors.${code}`;
  }
  return null;
}
