// ui/src/live_profiles/_components/notices.tsx - what keeps rules from running as they should: no
// permission to press keys, rules of the active profile that cannot run, events dropped because
// the rules could not keep up.
import { useT } from "../../shared/i18n_context";
import type { RuntimeStatus } from "../_hooks/ipc";

export function Notices({ status }: { status: RuntimeStatus | null }) {
  const t = useT();
  if (status === null) return null;
  const { orchestrator, permission } = status;
  return (
    <div class="qv-lp-notices" data-testid="lp-notices">
      {permission.state === "denied" && (
        <p class="qv-notice" data-testid="lp-notice-permission">
          {t("agent:live_profiles.errors.permission")}
        </p>
      )}
      {orchestrator.invalid_rules > 0 && (
        <p class="qv-notice" data-testid="lp-notice-invalid">
          {t("agent:live_profiles.notices.invalid_rules", { count: orchestrator.invalid_rules })}
        </p>
      )}
      {orchestrator.events_dropped > 0 && (
        <p class="qv-notice" data-testid="lp-notice-dropped">
          {t("agent:live_profiles.notices.dropped", { count: orchestrator.events_dropped })}
        </p>
      )}
    </div>
  );
}
