// ui/src/account/_hooks/links_model.ts - the account's TikTok and Roblox links as the screens read
// them: the records of the links commands and of the Chrome link, what state a link is in, and
// the handle as it will be stored.
//
// The back end checks every input itself; the handle shown here only tells the user ahead of
// sending what a pasted profile address or "@Name" turns into.
import type { CommandError } from "../../shared/ipc";
import type { Vars } from "../../shared/i18n";

export interface TikTokLink {
  tiktok_user_id: string | null;
  unique_id: string;
  nickname: string;
  verified_by: string;
  linked_at: string;
  updated_at: string;
}

export interface RobloxLink {
  roblox_user_id: string;
  linked_at: string;
}

export interface AccountLinksView {
  links: { tiktok: TikTokLink | null; roblox: RobloxLink | null };
  manual_account_enabled: boolean;
  relink_enabled: boolean;
}

export interface RobloxLookup {
  roblox_user_id: string;
  name: string;
  display_name: string;
  also_place: boolean;
}

export type LinkResult = "verified" | "mismatch" | "taken" | "no_session" | "unavailable" | "locked";

// The answer of the Chrome link: only "verified" has a link, only "mismatch" has both handles.
export interface LinkReply {
  result: LinkResult;
  link: TikTokLink | null;
  linked_unique_id: string | null;
  presented_unique_id: string | null;
}

export type TikTokLinkState =
  | { kind: "none" }
  | { kind: "verified"; link: TikTokLink }
  | { kind: "manual"; link: TikTokLink }
  | { kind: "other"; link: TikTokLink };

// The input a links failure belongs to: links validation answers carry their own key, no field list.
export type LinkField = "unique_id" | "tiktok_user_id" | "nickname" | "roblox_user_id";

const kProfileMarker = "tiktok.com/";
const kMinHandleBytes = 2;
const kMaxHandleBytes = 24;
const kLinkResults: readonly LinkResult[] = ["verified", "mismatch", "taken", "no_session", "unavailable", "locked"];
const kRobloxReasons: readonly string[] = ["not_found", "banned", "is_place"];

type Rec = Record<string, unknown>;

function record(value: unknown): Rec | null {
  return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Rec) : null;
}

const text = (value: unknown): string => (typeof value === "string" ? value : "");
const textOrNull = (value: unknown): string | null => (typeof value === "string" ? value : null);

export function readTikTokLink(value: unknown): TikTokLink | null {
  const v = record(value);
  if (v === null || typeof v.unique_id !== "string") {
    return null;
  }
  return {
    tiktok_user_id: textOrNull(v.tiktok_user_id),
    unique_id: v.unique_id,
    nickname: text(v.nickname),
    verified_by: text(v.verified_by),
    linked_at: text(v.linked_at),
    updated_at: text(v.updated_at),
  };
}

export function readRobloxLink(value: unknown): RobloxLink | null {
  const v = record(value);
  if (v === null || typeof v.roblox_user_id !== "string") {
    return null;
  }
  return { roblox_user_id: v.roblox_user_id, linked_at: text(v.linked_at) };
}

export function readLinksView(value: unknown): AccountLinksView {
  const v = record(value) ?? {};
  const links = record(v.links) ?? {};
  return {
    links: { tiktok: readTikTokLink(links.tiktok), roblox: readRobloxLink(links.roblox) },
    manual_account_enabled: v.manual_account_enabled === true,
    relink_enabled: v.relink_enabled === true,
  };
}

export function readRobloxLookup(value: unknown): RobloxLookup {
  const v = record(value) ?? {};
  return {
    roblox_user_id: text(v.roblox_user_id),
    name: text(v.name),
    display_name: text(v.display_name),
    also_place: v.also_place === true,
  };
}

// An unknown result counts as "unavailable": nothing was linked.
export function readLinkReply(value: unknown): LinkReply {
  const v = record(value) ?? {};
  const result = kLinkResults.find((known) => known === v.result) ?? "unavailable";
  return {
    result,
    link: result === "verified" ? readTikTokLink(v.link) : null,
    linked_unique_id: result === "mismatch" ? textOrNull(v.linked_unique_id) : null,
    presented_unique_id: result === "mismatch" ? textOrNull(v.presented_unique_id) : null,
  };
}

export function tiktokLinkState(link: TikTokLink | null): TikTokLinkState {
  if (link === null) return { kind: "none" };
  if (link.verified_by === "agent") return { kind: "verified", link };
  if (link.verified_by === "manual") return { kind: "manual", link };
  return { kind: "other", link };
}

// The handle the back end will store for what the user typed or pasted, or null when it will be
// refused: a TikTok profile address keeps what follows the domain up to "/", "?" or "#"; one
// leading "@" goes; A-Z become a-z; then 2 to 24 of a-z, 0-9, "_" and ".".
export function normalizeHandle(input: string): string | null {
  let handle = input.trim();
  const marker = handle.indexOf(kProfileMarker);
  if (marker !== -1) {
    handle = handle.slice(marker + kProfileMarker.length);
    const end = handle.search(/[/?#]/);
    if (end !== -1) handle = handle.slice(0, end);
  }
  if (handle.startsWith("@")) handle = handle.slice(1);
  handle = handle.replace(/[A-Z]/g, (c) => c.toLowerCase());
  if (handle.length < kMinHandleBytes || handle.length > kMaxHandleBytes) return null;
  return /^[a-z0-9_.]+$/.test(handle) ? handle : null;
}

// The notice of a Chrome link's answer.
export function linkReplyNotice(reply: LinkReply): { tone: "success" | "error"; key: string; vars?: Vars } {
  const key = `account:links.tiktok.result.${reply.result}`;
  if (reply.result === "verified") {
    return { tone: "success", key, vars: { handle: reply.link?.unique_id ?? "" } };
  }
  if (reply.result === "mismatch") {
    return {
      tone: "error",
      key,
      vars: { linked: reply.linked_unique_id ?? "", presented: reply.presented_unique_id ?? "" },
    };
  }
  return { tone: "error", key };
}

export function linkErrorField(error: CommandError | null): LinkField | null {
  switch (error?.i18n_key) {
    case "account:links.tiktok.manual.unique_id.invalid":
      return "unique_id";
    case "account:links.tiktok.manual.tiktok_user_id.invalid":
      return "tiktok_user_id";
    case "account:links.tiktok.manual.nickname.invalid":
      return "nickname";
    case "account:links.roblox.user_id.invalid":
      return "roblox_user_id";
    default:
      return null;
  }
}

// The text of a refused Roblox id: the refusal's reason when the screen knows it, else the error's.
export function robloxErrorKey(error: CommandError): string {
  if (error.code === "ROBLOX_USER_INVALID" && error.reason !== undefined && kRobloxReasons.includes(error.reason)) {
    return `account:links.roblox.reason.${error.reason}`;
  }
  return error.i18n_key;
}
