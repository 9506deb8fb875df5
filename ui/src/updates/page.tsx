// ui/src/updates/page.tsx - the "updates" screen: the running version, what the update service is
// doing (its phase, with a download's progress), the version on offer, the last check and "install
// now", which waits while a check, a download or an installation runs.
import { FormError } from "../shared/form/field";
import { formatDateTime, kNoTime } from "../shared/format_time";
import { useLanguage, useT } from "../shared/i18n_context";
import { PhaseLine } from "./_components/phase_line";
import { useUpdateActions } from "./_hooks/use_update_actions";
import { useUpdateState } from "./_hooks/use_update_state";
import type { UpdatePhase } from "./ipc";

// Phases in which the service is already at work on a release.
const kWorking: ReadonlySet<UpdatePhase["kind"]> = new Set(["checking", "downloading", "installing"]);

export function UpdatesPage() {
  const t = useT();
  const lang = useLanguage();
  const [state] = useUpdateState();
  const actions = useUpdateActions();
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
      {value !== null && (
        <div class="qv-actions">
          <button
            type="button"
            class="qv-button"
            disabled={actions.starting || kWorking.has(value.phase.kind)}
            onClick={() => void actions.installNow()}
            data-testid="update-install-now"
          >
            {t("agent:updates.install_now")}
          </button>
        </div>
      )}
    </section>
  );
}
