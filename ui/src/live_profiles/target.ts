// ui/src/live_profiles/target.ts - the window keyboard and mouse actions go to: any window in front,
// a program's, or one by its title; and what a detection of the front window fills in for each.
export type TargetKind = "any" | "process" | "title";
export const kTargetKinds: readonly TargetKind[] = ["any", "process", "title"];

// The front window as `live_profiles_detect_target` answers it; null when none other than this
// application's was in front.
export interface FrontWindow {
  process_name: string;
  window_title: string | null;
}

export function readFrontWindow(value: unknown): FrontWindow | null {
  if (typeof value !== "object" || value === null) return null;
  const v = value as Record<string, unknown>;
  if (typeof v.process_name !== "string" || v.process_name === "") return null;
  return { process_name: v.process_name, window_title: typeof v.window_title === "string" ? v.window_title : null };
}

// The target value a detected window gives: its program's name, or its title (a window without
// one gives nothing).
export function detectedValue(kind: TargetKind, front: FrontWindow): string | null {
  if (kind === "process") return front.process_name;
  if (kind === "title")
    return front.window_title === null || front.window_title.trim() === "" ? null : front.window_title;
  return null;
}
