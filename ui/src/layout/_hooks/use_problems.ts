// ui/src/layout/_hooks/use_problems.ts - the problems the agent reports: `problems_list`, then
// every "problems:changed" (both carry {"problems": [...]}).
import type { Problem, Problems } from "../../app/models";
import { useServices } from "../../app/services_context";
import type { Ipc } from "../../shared/ipc";
import { createResource, type ResourceState } from "../../shared/resource";
import { useStore } from "../../shared/store";

export function readProblems(value: unknown): Problem[] {
  const list = (value as { problems?: unknown } | null)?.problems;
  if (!Array.isArray(list)) {
    return [];
  }
  return list
    .filter((item): item is Record<string, unknown> => typeof item === "object" && item !== null)
    .map((item) => ({
      kind: String(item.kind ?? ""),
      severity: item.severity === "error" ? "error" : "warning",
      since_ms: typeof item.since_ms === "number" ? item.since_ms : 0,
      detail: typeof item.detail === "string" ? item.detail : null,
    }));
}

export function createProblems(ipc: Ipc): Problems {
  return createResource(ipc, { command: "problems_list", event: "problems:changed", read: readProblems });
}

export function useProblems(): ResourceState<Problem[]> {
  return useStore(useServices().problems.state);
}
