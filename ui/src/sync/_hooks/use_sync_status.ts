// ui/src/sync/_hooks/use_sync_status.ts - the upload queue of the recorded lives: `sync_status`,
// then every "sync:changed"; `retryNow` makes every pending batch due at once (`sync_retry_now`)
// and takes the status it answers.
import { useEffect, useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { type CommandError, type Ipc, toCommandError } from "../../shared/ipc";
import { createResource, type Resource, type ResourceState } from "../../shared/resource";
import { useStore } from "../../shared/store";

export type BatchStatus = "pending" | "confirmed" | "rejected";

export interface SyncBatch {
  batchId: string;
  liveId: string;
  createdAt: string;
  final: boolean;
  status: BatchStatus;
  serverStatus: string | null;
  rows: number;
  sizeBytes: number;
  attempts: number;
  nextAttemptAt: number | null;
  lastAttemptAt: number | null;
  lastError: string | null;
  rejectReason: string | null;
  rejectPath: string | null;
}

export interface SyncStatus {
  pendingEvents: number;
  pendingBatches: number;
  retries: number;
  nextAttemptAt: number | null;
  nextSealAt: number | null;
  lastBatch: SyncBatch | null;
  batches: SyncBatch[];
  rejected: number;
  pausedForSession: boolean;
}

type Json = Record<string, unknown>;

const asRecord = (value: unknown): Json | null =>
  typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Json) : null;
const text = (value: unknown): string => (typeof value === "string" ? value : "");
const textOrNull = (value: unknown): string | null => (typeof value === "string" ? value : null);
const count = (value: unknown): number =>
  typeof value === "number" && Number.isFinite(value) && value >= 0 ? Math.floor(value) : 0;
const timeOrNull = (value: unknown): number | null =>
  typeof value === "number" && Number.isFinite(value) ? value : null;
const kBatchStatuses: readonly BatchStatus[] = ["pending", "confirmed", "rejected"];

function readBatch(value: unknown): SyncBatch | null {
  const v = asRecord(value);
  if (v === null) {
    return null;
  }
  return {
    batchId: text(v.batchId),
    liveId: text(v.liveId),
    createdAt: text(v.createdAt),
    final: v.final === true,
    status: kBatchStatuses.find((status) => status === v.status) ?? "pending",
    serverStatus: textOrNull(v.serverStatus),
    rows: count(v.rows),
    sizeBytes: count(v.sizeBytes),
    attempts: count(v.attempts),
    nextAttemptAt: timeOrNull(v.nextAttemptAt),
    lastAttemptAt: timeOrNull(v.lastAttemptAt),
    lastError: textOrNull(v.lastError),
    rejectReason: textOrNull(v.rejectReason),
    rejectPath: textOrNull(v.rejectPath),
  };
}

// The status as the screen uses it; a missing or unreadable part reads as the empty queue's.
export function readSyncStatus(value: unknown): SyncStatus {
  const v = asRecord(value) ?? {};
  const batches = Array.isArray(v.batches) ? v.batches.map(readBatch).filter((b) => b !== null) : [];
  return {
    pendingEvents: count(v.pendingEvents),
    pendingBatches: count(v.pendingBatches),
    retries: count(v.retries),
    nextAttemptAt: timeOrNull(v.nextAttemptAt),
    nextSealAt: timeOrNull(v.nextSealAt),
    lastBatch: readBatch(v.lastBatch),
    batches: batches as SyncBatch[],
    rejected: count(v.rejected),
    pausedForSession: v.pausedForSession === true,
  };
}

export interface SyncQueue {
  status: Resource<SyncStatus>;
  // Null when the status came back, else the command's error.
  retryNow(): Promise<CommandError | null>;
}

export function createSyncQueue(ipc: Ipc): SyncQueue {
  const status = createResource(ipc, { command: "sync_status", event: "sync:changed", read: readSyncStatus });
  return {
    status,
    async retryNow() {
      try {
        status.set(readSyncStatus(await ipc.invoke<unknown>("sync_retry_now")));
        return null;
      } catch (raw) {
        return toCommandError(raw);
      }
    },
  };
}

export function useSyncStatus(): [ResourceState<SyncStatus>, SyncQueue] {
  const { ipc } = useServices();
  const queue = useMemo(() => createSyncQueue(ipc), [ipc]);
  useEffect(() => {
    void queue.status.start();
    return () => queue.status.stop();
  }, [queue]);
  return [useStore(queue.status.state), queue];
}
