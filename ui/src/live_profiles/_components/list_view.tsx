// ui/src/live_profiles/_components/list_view.tsx - the account's live profiles, newest change
// first, with how many of the allowed ones are used.
import { useState } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { FormError } from "../../shared/form/field";
import { useT } from "../../shared/i18n_context";
import type { CommandError } from "../../shared/ipc";
import type { ResourceState } from "../../shared/resource";
import type { ProfileSummary } from "../_hooks/ipc";
import { type FileResult, kMaxProfiles } from "../_hooks/use_lp";
import type { TestFireState } from "../_hooks/use_test_fire";
import { ProfileCard } from "./profile_card";

export interface ListViewProps {
  profiles: ResourceState<ProfileSummary[]>;
  duplicate(profileId: string): Promise<CommandError | null>;
  remove(profileId: string): Promise<CommandError | null>;
  exportProfile(profileId: string): Promise<FileResult>;
  importProfile(): Promise<FileResult>;
  testFire: TestFireState;
  fire(profileId: string): void;
  cancelFire(): void;
  edit(profileId: string): void;
  create(): void;
}

export function ListView(props: ListViewProps) {
  const { profiles, duplicate, remove, exportProfile, importProfile, testFire, fire, cancelFire, edit, create } = props;
  const t = useT();
  const { toasts } = useServices();
  const [importing, setImporting] = useState(false);
  const importIt = async () => {
    setImporting(true);
    const result = await importProfile();
    setImporting(false);
    if (result === "done") toasts.push("success", "agent:live_profiles.files.imported");
    else if (result !== "cancelled") toasts.error(result);
  };
  const list = profiles.value ?? [];
  const full = list.length >= kMaxProfiles;
  return (
    <section class="qv-lp-list" data-testid="lp-list" data-count={profiles.value === null ? "" : list.length}>
      <h2>
        {t("agent:live_profiles.list.title")}{" "}
        <span class="qv-muted" data-testid="lp-count">
          {t("agent:live_profiles.list.count", { count: list.length, max: kMaxProfiles })}
        </span>
      </h2>
      <button type="button" class="qv-button" data-testid="lp-new" disabled={full} onClick={create}>
        {t("agent:live_profiles.list.new")}
      </button>{" "}
      <button
        type="button"
        class="qv-button qv-button-quiet"
        data-testid="lp-import"
        disabled={importing || full}
        onClick={() => void importIt()}
      >
        {t("agent:live_profiles.list.import")}
      </button>
      <FormError error={profiles.error} />
      {profiles.value !== null && list.length === 0 && (
        <p class="qv-muted" data-testid="lp-empty">
          {t("agent:live_profiles.list.empty")}
        </p>
      )}
      <FormError error={testFire.error} />
      {testFire.run_ids.length > 0 && (
        <p class="qv-muted" data-testid="lp-fired">
          {t("agent:live_profiles.test_fire.fired", { count: testFire.run_ids.length })}
        </p>
      )}
      {full && <p class="qv-notice">{t("agent:live_profiles.list.full", { max: kMaxProfiles })}</p>}
      <ul class="qv-lp-cards">
        {list.map((profile) => (
          <ProfileCard
            key={profile.profile_id}
            profile={profile}
            full={full}
            duplicate={duplicate}
            remove={remove}
            exportProfile={exportProfile}
            testFire={testFire}
            fire={fire}
            cancelFire={cancelFire}
            edit={edit}
          />
        ))}
      </ul>
    </section>
  );
}
