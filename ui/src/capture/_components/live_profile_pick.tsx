// ui/src/capture/_components/live_profile_pick.tsx - which live profile acts during the live: the
// one the agent has active and why, and the choice of a profile or of "by game" (the profile that
// lists the live's game). It shows once both the list and the active profile are read.
import { useEffect, useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { Select } from "../../components/ui/select";
import { type PillTone, StatusPill } from "../../layout/_components/status_pill";
import { createLpIpc, type ActiveStatus, type LpIpc, type ProfileSummary } from "../../live_profiles/_hooks/ipc";
import { createLpQuery, isChange, type LpQuery } from "../../live_profiles/_hooks/lp_query";
import { kChangedEvent } from "../../live_profiles/_hooks/use_lp";
import { useT } from "../../shared/i18n_context";
import { type CommandError, type Ipc, toCommandError } from "../../shared/ipc";
import { useStore } from "../../shared/store";

export interface ProfilePick {
  profiles: LpQuery<ProfileSummary[]>;
  active: LpQuery<ActiveStatus>;
  start(): Promise<void>;
  stop(): void;
  // "" chooses by game; answers null or the command's error.
  choose(profileId: string): Promise<CommandError | null>;
}

export function createProfilePick(ipc: Ipc, lp: LpIpc = createLpIpc(ipc)): ProfilePick {
  const profiles = createLpQuery(ipc, { load: lp.list, reloadOn: [{ event: kChangedEvent, when: isChange("list") }] });
  const active = createLpQuery(ipc, {
    load: lp.active,
    reloadOn: [{ event: kChangedEvent, when: (payload) => isChange("active")(payload) || isChange("list")(payload) }],
  });
  return {
    profiles,
    active,
    start: async () => {
      await Promise.all([profiles.start(), active.start()]);
    },
    stop() {
      profiles.stop();
      active.stop();
    },
    async choose(profileId) {
      try {
        active.set(await lp.setActive(profileId === "" ? null : profileId));
        return null;
      } catch (raw) {
        return toCommandError(raw);
      }
    },
  };
}

// Why the profile acts, or none does: without a game on the live nothing can be picked by game,
// so the text points at the choice instead.
export function reasonKey(active: ActiveStatus): string {
  if (active.reason === "none" && active.game_id === null && active.live_game_id === null) return "none_no_game";
  return active.reason;
}

function activeTone(active: ActiveStatus): PillTone {
  if (active.profile_id === null) return "neutral";
  return active.invalid ? "warn" : "ok";
}

export function LiveProfilePick() {
  const t = useT();
  const { ipc, toasts } = useServices();
  const pick = useMemo(() => createProfilePick(ipc), [ipc]);
  useEffect(() => {
    void pick.start();
    return () => pick.stop();
  }, [pick]);
  const profiles = useStore(pick.profiles.state).value;
  const active = useStore(pick.active.state).value;
  if (profiles === null || active === null) {
    return null;
  }
  const unnamed = t("agent:live_profiles.card.unnamed");
  const options = [
    { value: "", label: t("agent:capture.profile_pick.by_game") },
    ...profiles.map((profile) => ({ value: profile.profile_id, label: profile.name === "" ? unnamed : profile.name })),
  ];
  const choose = async (value: string) => {
    const error = await pick.choose(value);
    if (error !== null) toasts.error(error);
  };
  const label =
    active.profile_id === null
      ? t("agent:capture.profile_pick.none")
      : t("agent:capture.profile_pick.active", {
          name: active.name === "" || active.name === null ? unnamed : active.name,
        });
  return (
    <section
      class="qv-profile-pick"
      data-testid="live-profile-pick"
      data-active={active.profile_id ?? ""}
      data-reason={active.reason}
    >
      <Select
        label={t("agent:capture.profile_pick.label")}
        value={active.chosen_id ?? ""}
        options={options}
        onChange={(value) => void choose(value)}
        testId="live-profile-select"
      />
      <p>
        <StatusPill tone={activeTone(active)} label={label} />{" "}
        <span class="qv-muted" data-testid="live-profile-reason">
          {t(`agent:capture.profile_pick.reason.${reasonKey(active)}`)}
        </span>
      </p>
      {active.invalid && (
        <p class="qv-notice" data-testid="live-profile-invalid">
          {t("agent:capture.profile_pick.invalid", { rules: active.invalid_rules.join(", ") })}
        </p>
      )}
    </section>
  );
}
