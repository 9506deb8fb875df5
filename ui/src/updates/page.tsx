// ui/src/updates/page.tsx - the "updates" screen: the running version, what the update service is
// doing (its phase, with a download's progress), the version on offer and the last check.
import { FormError } from "../shared/form/field";
import { formatDateTime, kNoTime } from "../shared/format_time";
import { useLanguage, useT } from "../shared/i18n_context";
import { useUpdateState } from "./_hooks/use_update_state";
import { downloadPercent, type UpdatePhase } from "./ipc";

function PhaseLine({ phase }: { phase: UpdatePhase }) {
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

export function UpdatesPage() {
  const t = useT();
  const lang = useLanguage();
  const [state] = useUpdateState();
  const value = state.value;
  return (
    <section class="qv-card" data-testid="updates-page" data-phase={value?.phase.kind ?? ""}>
      <h1>{t("agent:shell.nav.updates")}</h1>
      <FormError error={state.error} />
      {value !== null && (
        <dl class="qv-sync-summary">
          <dt>{t("agent:updates.current_version")}</dt>
          <dd data-testid="update-current-version">{value.currentVersion}</dd>
          <dt>{t("agent:updates.status")}</dt>
          <dd data-testid="update-phase">
            <PhaseLine phase={value.phase} />
          </dd>
          <dt>{t("agent:updates.offered_version")}</dt>
          <dd data-testid="update-offered-version">{value.bannerVersion ?? kNoTime}</dd>
          <dt>{t("agent:updates.last_check")}</dt>
          <dd>{value.lastCheckAt === null ? t("agent:updates.never") : formatDateTime(lang, value.lastCheckAt)}</dd>
        </dl>
      )}
      {value?.updatedVersion != null && (
        <p class="qv-notice" role="status">
          {t("agent:updates.updated", { version: value.updatedVersion })}
        </p>
      )}
    </section>
  );
}
