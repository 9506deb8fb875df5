// ui/src/live_profiles/issues.ts - the agent's refusal of a profile ("LIVE_PROFILE_INVALID"):
// each field error names a place in the document (a JSON pointer such as
// "/rules/0/actions/1/params/text"), a code and its values as JSON text. Here they are placed on
// the rule, action and field of the editor and given a text.
import type { CommandError } from "../shared/ipc";
import type { T } from "../shared/i18n_context";

export interface Issue {
  path: string;
  code: string;
  params: Record<string, unknown>;
  // Where the editor shows it: the rule, the action of that rule, and the member or parameter.
  rule: number | null;
  action: number | null;
  field: string | null;
}

function parseParams(text: string): Record<string, unknown> {
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === "object" && value !== null && !Array.isArray(value)
      ? (value as Record<string, unknown>)
      : {};
  } catch {
    return {};
  }
}

export function placeIssue(path: string, code: string, params: Record<string, unknown>): Issue {
  const parts = path.split("/").slice(1);
  const index = (at: number) => (parts[at] !== undefined && /^\d+$/.test(parts[at]) ? Number(parts[at]) : null);
  const issue: Issue = { path, code, params, rule: null, action: null, field: null };
  if (parts[0] !== "rules" || parts.length === 1) return { ...issue, field: parts.join("/") || null };
  issue.rule = index(1);
  if (parts[2] === "actions") {
    issue.action = index(3);
    // "/rules/0/actions/1/params/text" is the field "text"; "/rules/0/actions" the list itself.
    issue.field = parts[4] === "params" ? (parts[5] ?? null) : (parts[4] ?? null);
    if (issue.action === null) issue.field = "actions";
  } else {
    issue.field = parts.slice(2).join("/") || null;
  }
  return issue;
}

// The issues of a refusal; none for any other error.
export function issuesOf(error: CommandError | null): Issue[] {
  if (error === null || error.code !== "LIVE_PROFILE_INVALID") return [];
  return (error.fields ?? []).map((field) => placeIssue(field.field, field.rule, parseParams(field.param)));
}

const kKnown = new Set([
  "required",
  "out_of_range",
  "name_length",
  "text_length",
  "no_actions",
  "too_many_actions",
  "too_many_rules",
  "invalid_keys",
  "relative_path",
  "network_path",
  "target_value_required",
  "variable_text_needs_target",
  "duplicate_rule_id",
  "unknown_action",
  "priority_out_of_range",
  "cooldown_out_of_range",
]);

// The issue's text: its own for the codes the catalogue has, else a general one with the code.
export function issueText(t: T, issue: Issue): string {
  const vars: Record<string, string | number> = { code: issue.code };
  for (const [name, value] of Object.entries(issue.params)) {
    if (typeof value === "string" || typeof value === "number") vars[name] = value;
  }
  return kKnown.has(issue.code)
    ? t(`agent:live_profiles.issues.${issue.code}`, vars)
    : t("agent:live_profiles.issues.other", vars);
}

export const issuesAt = (issues: Issue[], rule: number, action: number | null = null): Issue[] =>
  issues.filter((issue) => issue.rule === rule && (action === null || issue.action === action));
