// ui/src/home/_hooks/use_feed.ts - the newest events the local API handed to the games: every
// "local-api://feed" batch (oldest first) is put in front of the list, newest first, which keeps
// at most `kLocalFeedLimit` items. Each item names the games it reached and the actions their
// rules fired; items in another shape are skipped.
import { createEventStore, type EventStore, useEventStore } from "../../shared/event_store";
import type { Ipc } from "../../shared/ipc";

export const kLocalFeedLimit = 20;

export interface FedGame {
  game_id: string;
  game_name: string;
  // The fired actions' keys, in their order.
  actions: string[];
}

export interface LocalFeedItem {
  key: number;
  type: string;
  nickname: string;
  games: FedGame[];
}

type Fields = Record<string, unknown>;

function fields(value: unknown): Fields | null {
  return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Fields) : null;
}

function readGame(value: unknown): FedGame | null {
  const v = fields(value);
  if (v === null || typeof v.game_id !== "string") {
    return null;
  }
  const actions = Array.isArray(v.actions) ? v.actions : [];
  return {
    game_id: v.game_id,
    game_name: typeof v.game_name === "string" ? v.game_name : "",
    actions: actions
      .map((action) => fields(action)?.action_key)
      .filter((key): key is string => typeof key === "string"),
  };
}

export function readLocalFeedItem(value: unknown, key: number): LocalFeedItem | null {
  const v = fields(value);
  const event = fields(v?.event);
  if (v === null || event === null || typeof event.type !== "string") {
    return null;
  }
  const user = fields(event.user);
  const games = Array.isArray(v.games) ? v.games : [];
  return {
    key,
    type: event.type,
    nickname: typeof user?.nickname === "string" ? user.nickname : "",
    games: games.map(readGame).filter((game): game is FedGame => game !== null),
  };
}

// The feed after one batch; `next_key` numbers the new items.
export function addToLocalFeed(
  feed: LocalFeedItem[],
  batch: unknown,
  next_key: () => number,
  limit = kLocalFeedLimit,
): LocalFeedItem[] {
  if (!Array.isArray(batch)) {
    return feed;
  }
  const added: LocalFeedItem[] = [];
  for (const value of batch) {
    const item = readLocalFeedItem(value, next_key());
    if (item !== null) {
      added.unshift(item);
    }
  }
  const next = [...added, ...feed];
  return next.length > limit ? next.slice(0, limit) : next;
}

export type LocalFeed = EventStore<LocalFeedItem[]>;

export function createLocalFeed(ipc: Ipc, limit = kLocalFeedLimit): LocalFeed {
  let key = 0;
  return createEventStore<LocalFeedItem[]>(ipc, "local-api://feed", [], (feed, batch) =>
    addToLocalFeed(feed, batch, () => ++key, limit),
  );
}

export function useFeed(): LocalFeedItem[] {
  return useEventStore((ipc) => createLocalFeed(ipc));
}
