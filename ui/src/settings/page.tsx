// ui/src/settings/page.tsx - the settings screen.
import { FormError } from "../shared/form/field";
import { useT } from "../shared/i18n_context";
import { AutostartSwitch } from "./_components/autostart_switch";
import { LocalApiPort } from "./_components/local_api_port";
import { SessionSection } from "./_components/session_section";
import { useSettings } from "./_hooks/use_settings";

export function SettingsPage() {
  const t = useT();
  const [state] = useSettings();
  return (
    <section class="qv-card" data-testid="settings-page">
      <h1>{t("agent:shell.nav.settings")}</h1>
      <FormError error={state.error} />
      {state.value !== null && (
        <>
          <section class="qv-settings-section">
            <h2>{t("agent:settings.general.title")}</h2>
            <AutostartSwitch enabled={state.value.autostart} />
          </section>
          <section class="qv-settings-section">
            <h2>{t("agent:settings.local_api_port.title")}</h2>
            <LocalApiPort port={state.value.local_api_port} />
          </section>
        </>
      )}
      <SessionSection />
    </section>
  );
}
