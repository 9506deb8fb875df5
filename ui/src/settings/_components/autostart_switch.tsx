// ui/src/settings/_components/autostart_switch.tsx - start the agent with the computer
// (`settings_set_autostart` {enabled}).
import { useState } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { useT } from "../../shared/i18n_context";
import { toCommandError } from "../../shared/ipc";

export function AutostartSwitch({ enabled }: { enabled: boolean }) {
  const t = useT();
  const { ipc, toasts } = useServices();
  const [busy, setBusy] = useState(false);
  const change = async (next: boolean) => {
    setBusy(true);
    try {
      await ipc.invoke("settings_set_autostart", { enabled: next });
    } catch (error) {
      toasts.error(toCommandError(error));
    } finally {
      setBusy(false);
    }
  };
  return (
    <label class="qv-switch">
      <input
        type="checkbox"
        role="switch"
        checked={enabled}
        disabled={busy}
        data-testid="autostart"
        onChange={(event) => void change((event.currentTarget as HTMLInputElement).checked)}
      />
      <span>{t("agent:settings.autostart.label")}</span>
    </label>
  );
}
