// ui/src/updates/_components/phase_line.tsx - what the update service is doing, in words: its phase,
// with a download's progress (a bar, or the bytes while the size is unknown) and a failure's reason.
import { useT } from "../../shared/i18n_context";
import { downloadPercent, type UpdatePhase } from "../ipc";

export function PhaseLine({ phase }: { phase: UpdatePhase }) {
  const t = useT();
  switch (phase.kind) {
    case "downloading":
    case "download_paused": {
      const percent = downloadPercent(phase.received, phase.total);
      return (
        <>
          <span>{t(`agent:updates.phase.${phase.kind}`, { version: phase.version })}</span>
          {percent === null ? (
            <span data-testid="update-progress-bytes">{t("agent:updates.received", { bytes: phase.received })}</span>
          ) : (
            <progress max={100} value={percent} data-testid="update-progress" data-percent={percent} />
          )}
        </>
      );
    }
    case "error":
      return <span>{t(`agent:updates.error.${phase.error}`)}</span>;
    case "idle":
    case "checking":
    case "up_to_date":
      return <span>{t(`agent:updates.phase.${phase.kind}`)}</span>;
    default:
      return <span>{t(`agent:updates.phase.${phase.kind}`, { version: phase.version })}</span>;
  }
}
