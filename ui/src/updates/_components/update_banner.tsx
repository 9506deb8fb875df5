// ui/src/updates/_components/update_banner.tsx - the banner of a release the agent offers, with
// the way to the updates screen; none while no banner is due.
import { useT } from "../../shared/i18n_context";
import { routeHash } from "../../shared/routes";
import { useUpdateState } from "../_hooks/use_update_state";

export function UpdateBanner() {
  const t = useT();
  const [state] = useUpdateState();
  const version = state.value?.bannerVersion ?? null;
  if (version === null) return null;
  return (
    <p class="qv-notice" role="status" data-testid="update-banner">
      {t("agent:updates.banner", { version })} <a href={routeHash("updates")}>{t("agent:updates.banner_link")}</a>
    </p>
  );
}
