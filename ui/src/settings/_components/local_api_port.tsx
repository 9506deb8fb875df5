// ui/src/settings/_components/local_api_port.tsx - the loopback port of the local API
// (`settings_set_local_api_port` {port}); the port errors carry their own texts.
import { useState } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { FormError } from "../../shared/form/field";
import { useT } from "../../shared/i18n_context";
import { type CommandError, toCommandError } from "../../shared/ipc";

export function LocalApiPort({ port }: { port: number }) {
  const t = useT();
  const { ipc, toasts } = useServices();
  const [text, setText] = useState(String(port));
  const [error, setError] = useState<CommandError | null>(null);
  const [busy, setBusy] = useState(false);
  // A new port from the back end replaces the text; typing in between is kept until then.
  const [shownPort, setShownPort] = useState(port);
  if (shownPort !== port) {
    setShownPort(port);
    setText(String(port));
  }
  const save = async (event: Event) => {
    event.preventDefault();
    const value = Number(text.trim());
    setBusy(true);
    setError(null);
    try {
      await ipc.invoke("settings_set_local_api_port", { port: Number.isInteger(value) ? value : -1 });
      toasts.push("success", "agent:settings.saved");
    } catch (raw) {
      setError(toCommandError(raw));
    } finally {
      setBusy(false);
    }
  };
  return (
    <form class="qv-inline-form" onSubmit={save} noValidate>
      <label for="local-api-port">{t("agent:settings.local_api_port.label")}</label>
      <input
        id="local-api-port"
        inputMode="numeric"
        value={text}
        onInput={(event) => setText((event.currentTarget as HTMLInputElement).value)}
      />
      <button type="submit" class="qv-button" disabled={busy}>
        {t("agent:settings.save")}
      </button>
      <FormError error={error} />
    </form>
  );
}
