// ui/src/settings/page.tsx - the settings screen, one tab per section: general, the local API,
// updates and, when signed in, the session.
import { Tabs, type TabItem } from "../components/ui/tabs";
import { useSession } from "../layout/_hooks/use_session";
import { FormError } from "../shared/form/field";
import { useT } from "../shared/i18n_context";
import { AutostartSwitch } from "./_components/autostart_switch";
import { LocalApiPort } from "./_components/local_api_port";
import { SessionSection } from "./_components/session_section";
import { UpdatesSection } from "./_components/updates_section";
import { useSettings } from "./_hooks/use_settings";

export function SettingsPage() {
  const t = useT();
  const [state] = useSettings();
  const session = useSession().value;
  const tabs: TabItem[] = [];
  if (state.value !== null) {
    tabs.push(
      {
        id: "general",
        label: t("agent:settings.general.title"),
        content: <AutostartSwitch enabled={state.value.autostart} />,
      },
      {
        id: "local_api",
        label: t("agent:settings.local_api_port.title"),
        content: <LocalApiPort port={state.value.local_api_port} />,
      },
      { id: "updates", label: t("agent:settings.updates.title"), content: <UpdatesSection /> },
    );
  }
  if (session !== null && session.state !== "logged_out") {
    tabs.push({ id: "session", label: t("agent:settings.session.title"), content: <SessionSection /> });
  }
  return (
    <section class="qv-card" data-testid="settings-page">
      <h1>{t("agent:shell.nav.settings")}</h1>
      <FormError error={state.error} />
      <Tabs label={t("agent:settings.sections")} tabs={tabs} testId="settings-tabs" />
    </section>
  );
}
