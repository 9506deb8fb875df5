// ui/src/settings/_components/updates_section.tsx - automatic update checks (`updates_set_auto_check`
// {enabled}), "check now" (`updates_check_now`) and when the last check answered. A choice the
// agent could not store is shown as an error and the switch keeps the stored value.
import { useState } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { formatDateTime } from "../../shared/format_time";
import { useLanguage, useT } from "../../shared/i18n_context";
import { toCommandError } from "../../shared/ipc";
import { useUpdateState } from "../../updates/_hooks/use_update_state";
import { readUpdateState } from "../../updates/ipc";

export function UpdatesSection() {
  const t = useT();
  const lang = useLanguage();
  const { ipc, toasts } = useServices();
  const [state, resource] = useUpdateState();
  const [busy, setBusy] = useState(false);
  const run = async (command: string, args: Record<string, unknown> = {}) => {
    setBusy(true);
    try {
      resource.set(readUpdateState(await ipc.invoke<unknown>(command, args)));
    } catch (error) {
      toasts.error(toCommandError(error));
    } finally {
      setBusy(false);
    }
  };
  const value = state.value;
  if (value === null) return null;
  return (
    <div class="qv-settings-updates" data-testid="updates-section">
      <label class="qv-switch">
        <input
          type="checkbox"
          role="switch"
          checked={value.autoCheck}
          disabled={busy}
          data-testid="updates-auto-check"
          onChange={(event) =>
            void run("updates_set_auto_check", { enabled: (event.currentTarget as HTMLInputElement).checked })
          }
        />
        <span>{t("agent:settings.updates.auto_check")}</span>
      </label>
      <p>
        <button
          type="button"
          class="qv-button"
          disabled={busy || value.phase.kind === "checking"}
          data-testid="updates-check-now"
          onClick={() => void run("updates_check_now")}
        >
          {t("agent:settings.updates.check_now")}
        </button>
      </p>
      <p data-testid="updates-last-check">
        {value.lastCheckAt === null
          ? t("agent:settings.updates.never_checked")
          : t("agent:settings.updates.last_check", { date: formatDateTime(lang, value.lastCheckAt) })}
      </p>
    </div>
  );
}
