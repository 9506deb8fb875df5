// ui/src/live_profiles/page.tsx - the "live_profiles" screen: what the rules do now (status bar,
// notices, recent runs), then either the profile editor or the cloud sync's state with "sync
// now", the profile list (with a new profile from a template) and this computer's settings.
import "../styles/live_profiles.css";
import { useMemo, useState } from "preact/hooks";
import { useServices } from "../app/services_context";
import { errorCodeKey } from "../shared/error_text";
import { FormError } from "../shared/form/field";
import { type CommandError, toCommandError } from "../shared/ipc";
import { createEditorIpc } from "./_hooks/ipc";
import { useLanguage, useT } from "../shared/i18n_context";
import type { SyncState as Sync } from "./_hooks/use_lp";
import { useLp, useNow } from "./_hooks/use_lp";
import { useTestFire } from "./_hooks/use_test_fire";
import { ListView } from "./_components/list_view";
import { LpSettings } from "./_components/lp_settings";
import { Notices } from "./_components/notices";
import { NewProfileDialog } from "./_components/new_profile_dialog";
import { NowPanel } from "./_components/now_panel";
import { Editor } from "./_components/wizard_steps";
import { type ProfileDoc, readDoc } from "./_components/wizard_state";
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
        <p class="qv-muted" data-testid="lp-sync-error" data-code={status.last_error}>
          {t("agent:live_profiles.sync.error", { error: t(errorCodeKey(status.last_error)) })}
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

// What the editor opens: the document and the stored one it came from (none for a new profile).
interface Editing {
  doc: ProfileDoc;
  saved: ProfileDoc | null;
}

export function LiveProfilesPage() {
  const t = useT();
  const { ipc } = useServices();
  const editorIpc = useMemo(() => createEditorIpc(ipc), [ipc]);
  const { model, profiles, settings, sync } = useLp();
  const { now, status, activity } = useNow();
  const { testFire, state: fireState } = useTestFire();
  const [editing, setEditing] = useState<Editing | null>(null);
  const [creating, setCreating] = useState(false);
  const [openError, setOpenError] = useState<CommandError | null>(null);
  const edit = async (profileId: string) => {
    setOpenError(null);
    try {
      const doc = readDoc((await editorIpc.get(profileId)).profile);
      setEditing({ doc, saved: doc });
    } catch (raw) {
      setOpenError(toCommandError(raw));
    }
  };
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
      {editing !== null ? (
        <Editor
          key={editing.doc.profile_id}
          doc={editing.doc}
          saved={editing.saved}
          ipc={editorIpc}
          testFire={fireState}
          fire={(profileId, ruleId) => void testFire.fire(profileId, { ruleId })}
          cancelFire={() => void testFire.cancel()}
          close={() => setEditing(null)}
        />
      ) : (
        <>
          <SyncState sync={sync} syncNow={() => void model.syncNow()} />
          <FormError error={openError} />
          <ListView
            profiles={profiles}
            duplicate={model.duplicate}
            remove={model.remove}
            exportProfile={model.exportProfile}
            importProfile={model.importProfile}
            testFire={fireState}
            fire={(profileId) => void testFire.fire(profileId)}
            cancelFire={() => void testFire.cancel()}
            edit={(profileId) => void edit(profileId)}
            create={() => setCreating(true)}
          />
          <FormError error={settings.error} />
          {settings.value !== null && <LpSettings settings={settings.value} save={model.saveSettings} />}
        </>
      )}
      <NewProfileDialog
        open={creating}
        ipc={editorIpc}
        onClose={() => setCreating(false)}
        onReady={(doc) => {
          setCreating(false);
          setEditing({ doc, saved: null });
        }}
      />
    </section>
  );
}
