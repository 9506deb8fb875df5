// ui/src/controls/_hooks/slot_problems.ts - whether the values typed into the field list can be saved:
// each edited slot's problem, as the text to show beside it.
import { type Slot, slotProblem } from "../../controls-core";
import type { T } from "../../shared/i18n_context";

// The problems of the edited values by slot key; empty when everything fits.
export function slotProblems(slots: readonly Slot[], edits: Readonly<Record<string, unknown>>, t: T): Record<string, string> {
  const out: Record<string, string> = {};
  for (const slot of slots) {
    if (!(slot.key in edits)) continue;
    const problem = slotProblem(slot, edits[slot.key]);
    if (problem !== null) out[slot.key] = t(problem.key, problem.vars);
  }
  return out;
}
