// ui/src/live_profiles/templates.ts - what a new profile or rule starts from: the agent's
// template kinds, the triggers a rule can wait for (with the members each one has), and a new
// rule with a fresh id.
import { type Action, newAction } from "./actions";

export const kTemplateKinds = ["blank", "thanks_voice", "rose_key"] as const;
export type TemplateKind = (typeof kTemplateKinds)[number];

export type CommentMatch = "exact" | "contains" | "starts_with";
export const kCommentMatches: readonly CommentMatch[] = ["exact", "contains", "starts_with"];

export type Trigger =
  | { type: "gift"; gift_id: string; min_count: number; min_diamonds: number }
  | { type: "any_gift"; min_count: number; min_diamonds: number }
  | { type: "comment"; match: CommentMatch; text: string; case_sensitive: boolean }
  | { type: "likes_every_n"; n: number }
  | { type: "follow" }
  | { type: "share" }
  | { type: "subscribe" }
  | { type: "join" };

export type TriggerType = Trigger["type"];
export const kTriggerTypes: readonly TriggerType[] = [
  "gift",
  "any_gift",
  "comment",
  "likes_every_n",
  "follow",
  "share",
  "subscribe",
  "join",
];

export function newTrigger(type: TriggerType): Trigger {
  switch (type) {
    case "gift":
      return { type, gift_id: "", min_count: 1, min_diamonds: 0 };
    case "any_gift":
      return { type, min_count: 1, min_diamonds: 0 };
    case "comment":
      return { type, match: "contains", text: "", case_sensitive: false };
    case "likes_every_n":
      return { type, n: 100 };
    default:
      return { type };
  }
}

export type RepeatMode = "once" | "per_unit";

export interface Rule {
  rule_id: string;
  name: string;
  enabled: boolean;
  priority: number;
  cooldown_seconds: number;
  cooldown_user_seconds: number;
  trigger: Trigger;
  repeat: { mode: RepeatMode; max: number };
  actions: Action[];
  // Members the editor does not show (the audience, for one) stay as they were read.
  [other: string]: unknown;
}

// A rule on any gift that waits a second; the id is a fresh lower-case UUID.
export function newRule(name: string, id: string = crypto.randomUUID()): Rule {
  return {
    rule_id: id,
    name,
    enabled: true,
    priority: 50,
    cooldown_seconds: 0,
    cooldown_user_seconds: 0,
    trigger: newTrigger("any_gift"),
    repeat: { mode: "once", max: 0 },
    actions: [newAction("wait")],
  };
}
