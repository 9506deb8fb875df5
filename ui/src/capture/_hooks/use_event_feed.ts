// ui/src/capture/_hooks/use_event_feed.ts - the live activity list: every "capture://events"
// batch, newest first, at most `kFeedLimit` items.
//
// The texts of an item (nicknames, comments, gift names) come from the live's viewers and are
// shown as text only. The updates of one gift streak replace each other until it ends, so a
// combo is one row; viewer counts are left to the counters.
import { createEventStore, type EventStore, useEventStore } from "../../shared/event_store";
import type { Ipc } from "../../shared/ipc";

export const kFeedLimit = 200;

export interface FeedItem {
  id: string;
  type: string;
  ts: string;
  uniqueId: string | null;
  nickname: string | null;
  avatarUrl: string | null;
  giftName: string | null;
  giftImageUrl: string | null;
  count: number | null;
  streakTotal: number | null;
  streakEnded: boolean | null;
  text: string | null;
  likeTotal: number | null;
  viewersCurrent: number | null;
  months: number | null;
}

const textOrNull = (value: unknown): string | null => (typeof value === "string" ? value : null);
const numberOrNull = (value: unknown): number | null =>
  typeof value === "number" && Number.isFinite(value) ? value : null;

// One item of a batch, or null when it has no id or type.
export function readFeedItem(value: unknown): FeedItem | null {
  if (typeof value !== "object" || value === null) {
    return null;
  }
  const v = value as Record<string, unknown>;
  if (typeof v.id !== "string" || typeof v.type !== "string") {
    return null;
  }
  return {
    id: v.id,
    type: v.type,
    ts: typeof v.ts === "string" ? v.ts : "",
    uniqueId: textOrNull(v.uniqueId),
    nickname: textOrNull(v.nickname),
    avatarUrl: textOrNull(v.avatarUrl),
    giftName: textOrNull(v.giftName),
    giftImageUrl: textOrNull(v.giftImageUrl),
    count: numberOrNull(v.count),
    streakTotal: numberOrNull(v.streakTotal),
    streakEnded: typeof v.streakEnded === "boolean" ? v.streakEnded : null,
    text: textOrNull(v.text),
    likeTotal: numberOrNull(v.likeTotal),
    viewersCurrent: numberOrNull(v.viewersCurrent),
    months: numberOrNull(v.months),
  };
}

const isOpenStreak = (item: FeedItem) =>
  item.type === "gift" && item.streakTotal !== null && item.streakEnded === false;

// The row an update of a gift streak replaces: the same viewer's open streak of the same gift.
function streakRow(feed: FeedItem[], item: FeedItem): number {
  if (item.type !== "gift" || item.streakTotal === null) {
    return -1;
  }
  return feed.findIndex((row) => isOpenStreak(row) && row.uniqueId === item.uniqueId && row.giftName === item.giftName);
}

// The feed (newest first) after one batch (oldest first).
export function addToFeed(feed: FeedItem[], batch: unknown, limit = kFeedLimit): FeedItem[] {
  if (!Array.isArray(batch)) {
    return feed;
  }
  let next = feed;
  for (const value of batch) {
    const item = readFeedItem(value);
    if (item === null || item.type === "viewers") {
      continue;
    }
    const replaced = streakRow(next, item);
    const rest = replaced === -1 ? next : next.filter((_, i) => i !== replaced);
    next = [item, ...rest];
  }
  return next.length > limit ? next.slice(0, limit) : next;
}

export type EventFeed = EventStore<FeedItem[]>;

export function createEventFeed(ipc: Ipc, limit = kFeedLimit): EventFeed {
  return createEventStore<FeedItem[]>(ipc, "capture://events", [], (feed, batch) => addToFeed(feed, batch, limit));
}

export function useEventFeed(): FeedItem[] {
  return useEventStore((ipc) => createEventFeed(ipc));
}
