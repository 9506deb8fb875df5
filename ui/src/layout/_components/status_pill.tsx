// ui/src/layout/_components/status_pill.tsx - a small coloured label of a state.
export type PillTone = "ok" | "busy" | "warn" | "error" | "neutral";

export function StatusPill({ tone, label }: { tone: PillTone; label: string }) {
  return (
    <span class={`qv-pill qv-pill-${tone}`} data-tone={tone}>
      <span class="qv-pill-dot" aria-hidden="true" />
      {label}
    </span>
  );
}
