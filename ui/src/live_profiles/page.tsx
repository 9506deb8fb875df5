// ui/src/live_profiles/page.tsx - the "live_profiles" screen: what the rules do now (status bar,
// notices, recent runs), the cloud sync's state with "sync now", the profile list, and this
// computer's settings.
import "../styles/live_profiles.css";
import { FormError } from "../shared/form/field";
import { useLanguage, useT } from "../shared/i18n_context";
import type { SyncState as Sync } from "./_hooks/use_lp";
import { useLp, useNow } from "./_hooks/use_lp";
import { useTestFire } from "./_hooks/use_test_fire";
import { ListView } from "./_components/list_view";
import { LpSettings } from "./_components/lp_settings";
import { Notices } from "./_components/notices";
import { NowPanel } from "./_components/now_panel";
import { StatusBar } from "./_components/status_bar";

function SyncState({ sync, syncNow }: { sync: Sync; syncNow(): void }) {
  const t = useT();
  const lang = useLanguage();
  const status = sync.status;
  return (
    <section class="qv-lp-sync" data-testid="lp-sync" data-mode={status?.mode ?? ""}>
      <p>
        {status === null ? t("agent:live_profiles.sync.unknown") : t(`agent:live_profiles.sync.mode.${status.mode}`)}
        {status !== null && status.last_sync_ms !== null && (
          <span class="qv-muted">
            {" "}
            {t("agent:live_profiles.sync.last", { time: new Date(status.last_sync_ms).toLocaleTimeString(lang) })}
          </span>
        )}
      </p>
      {status !== null && status.pending > 0 && (
        <p class="qv-muted" data-testid="lp-sync-pending">
          {t("agent:live_profiles.sync.pending", { count: status.pending })}
        </p>
      )}
      {status?.last_error != null && (
        <p class="qv-muted" data-testid="lp-sync-error">
          {t("agent:live_profiles.sync.error", { code: status.last_error })}
        </p>
      )}
      {status !== null &&
        status.conflicts.map((conflict) => (
          <p class="qv-notice" key={conflict.copy_id}>
            {t("agent:live_profiles.sync.conflict", { name: conflict.copy_name })}
          </p>
        ))}
      <FormError error={sync.error} />
      <button
        type="button"
        class="qv-button qv-button-quiet"
        data-testid="lp-sync-now"
        disabled={sync.busy}
        onClick={syncNow}
      >
        {sync.busy ? t("agent:live_profiles.sync.busy") : t("agent:live_profiles.sync.now")}
      </button>
    </section>
  );
}

export function LiveProfilesPage() {
  const t = useT();
  const { model, profiles, settings, sync } = useLp();
  const { now, status, activity } = useNow();
  const { testFire, state: fireState } = useTestFire();
  return (
    <section class="qv-card qv-lp" data-testid="live-profiles-page">
      <h1>{t("agent:shell.nav.live_profiles")}</h1>
      <StatusBar
        orchestrator={status.value?.orchestrator ?? null}
        emergencyStop={now.emergencyStop}
        setTestMode={now.setTestMode}
      />
      <Notices status={status.value} />
      <NowPanel activity={activity} clearQueue={now.clearQueue} cancelRun={now.cancelRun} />
      <SyncState sync={sync} syncNow={() => void model.syncNow()} />
      <ListView
        profiles={profiles}
        duplicate={model.duplicate}
        remove={model.remove}
        exportProfile={model.exportProfile}
        importProfile={model.importProfile}
        testFire={fireState}
        fire={(profileId) => void testFire.fire(profileId)}
        cancelFire={() => void testFire.cancel()}
      />
      <FormError error={settings.error} />
      {settings.value !== null && <LpSettings settings={settings.value} save={model.saveSettings} />}
    </section>
  );
}
