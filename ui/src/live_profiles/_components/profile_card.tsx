// ui/src/live_profiles/_components/profile_card.tsx - one profile of the list: its name, games and
// rules, whether it still waits for the cloud, and its actions: edit, duplicate, test fire,
// export, and delete after a confirmation.
import { useState } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { useT } from "../../shared/i18n_context";
import type { CommandError } from "../../shared/ipc";
import type { ProfileSummary } from "../_hooks/ipc";
import type { FileResult } from "../_hooks/use_lp";
import type { TestFireState } from "../_hooks/use_test_fire";

export interface ProfileCardProps {
  profile: ProfileSummary;
  // The list is full: no duplicate can be made.
  full: boolean;
  duplicate(profileId: string): Promise<CommandError | null>;
  remove(profileId: string): Promise<CommandError | null>;
  exportProfile(profileId: string): Promise<FileResult>;
  testFire: TestFireState;
  fire(profileId: string): void;
  cancelFire(): void;
  edit(profileId: string): void;
}

export function ProfileCard({
  profile,
  full,
  duplicate,
  remove,
  exportProfile,
  testFire,
  fire,
  cancelFire,
  edit,
}: ProfileCardProps) {
  const t = useT();
  const { toasts } = useServices();
  const [confirming, setConfirming] = useState(false);
  const [busy, setBusy] = useState(false);
  const run = async (action: () => Promise<CommandError | null>, doneKey: string) => {
    setBusy(true);
    const error = await action();
    setBusy(false);
    setConfirming(false);
    if (error === null) toasts.push("success", doneKey);
    else toasts.error(error);
  };
  const exportIt = async () => {
    setBusy(true);
    const result = await exportProfile(profile.profile_id);
    setBusy(false);
    if (result === "done") toasts.push("success", "agent:live_profiles.files.exported");
    else if (result !== "cancelled") toasts.error(result);
  };
  const name = profile.name === "" ? t("agent:live_profiles.card.unnamed") : profile.name;
  return (
    <li class="qv-lp-card" data-testid="lp-card" data-profile-id={profile.profile_id} data-dirty={profile.dirty}>
      <div class="qv-lp-card-head">
        <strong data-testid="lp-card-name">{name}</strong>
        {profile.dirty && <span class="qv-pill qv-pill-warn">{t("agent:live_profiles.card.pending")}</span>}
      </div>
      <p class="qv-muted">
        {t("agent:live_profiles.card.rules", { count: profile.rules })}
        {" · "}
        {profile.games.length === 0
          ? t("agent:live_profiles.card.no_games")
          : t("agent:live_profiles.card.games", { count: profile.games.length })}
      </p>
      {testFire.profile_id === profile.profile_id && (
        <p class="qv-actions" data-testid="lp-countdown">
          <span>
            {testFire.remaining_ms === null
              ? t("agent:live_profiles.test_fire.waiting")
              : t("agent:live_profiles.test_fire.countdown", { seconds: Math.ceil(testFire.remaining_ms / 1000) })}
          </span>
          <button type="button" class="qv-button qv-button-quiet" data-testid="lp-fire-cancel" onClick={cancelFire}>
            {t("agent:live_profiles.card.cancel")}
          </button>
        </p>
      )}
      {confirming ? (
        <p class="qv-actions" role="group" aria-label={t("agent:live_profiles.card.confirm_delete", { name })}>
          <span>{t("agent:live_profiles.card.confirm_delete", { name })}</span>
          <button
            type="button"
            class="qv-button"
            data-testid="lp-delete-confirm"
            disabled={busy}
            onClick={() => void run(() => remove(profile.profile_id), "agent:live_profiles.card.deleted")}
          >
            {t("agent:live_profiles.card.delete")}
          </button>
          <button type="button" class="qv-button qv-button-quiet" disabled={busy} onClick={() => setConfirming(false)}>
            {t("agent:live_profiles.card.cancel")}
          </button>
        </p>
      ) : (
        <p class="qv-actions">
          <button
            type="button"
            class="qv-button"
            data-testid="lp-edit"
            disabled={busy}
            onClick={() => edit(profile.profile_id)}
          >
            {t("agent:live_profiles.card.edit")}
          </button>
          <button
            type="button"
            class="qv-button qv-button-quiet"
            data-testid="lp-duplicate"
            disabled={busy || full}
            onClick={() => void run(() => duplicate(profile.profile_id), "agent:live_profiles.card.duplicated")}
          >
            {t("agent:live_profiles.card.duplicate")}
          </button>
          <button
            type="button"
            class="qv-button qv-button-quiet"
            data-testid="lp-fire"
            disabled={busy || testFire.profile_id !== null}
            onClick={() => fire(profile.profile_id)}
          >
            {t("agent:live_profiles.test_fire.fire")}
          </button>
          <button
            type="button"
            class="qv-button qv-button-quiet"
            data-testid="lp-export"
            disabled={busy}
            onClick={() => void exportIt()}
          >
            {t("agent:live_profiles.card.export")}
          </button>
          <button
            type="button"
            class="qv-button qv-button-quiet"
            data-testid="lp-delete"
            disabled={busy}
            onClick={() => setConfirming(true)}
          >
            {t("agent:live_profiles.card.delete")}
          </button>
        </p>
      )}
    </li>
  );
}
