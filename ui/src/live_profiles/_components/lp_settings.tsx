// ui/src/live_profiles/_components/lp_settings.tsx - this computer's live-profile settings: whether
// games may start a live, how long an action waits for its speech, and the emergency-stop
// shortcut. The agent checks the values; a refused one is told beside its field. The shortcut is
// shown with its Linux key names and sent as stored while it is left as shown.
import { useState } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { fieldError, fieldErrorText } from "../../shared/form/ctx";
import { FormError } from "../../shared/form/field";
import { useT } from "../../shared/i18n_context";
import type { CommandError } from "../../shared/ipc";
import type { LpSettings as Settings } from "../_hooks/ipc";
import { keysLabel } from "../key_labels";

export interface LpSettingsProps {
  settings: Settings;
  save(settings: Settings): Promise<CommandError | null>;
}

// The timeout as typed, when it is a whole number of milliseconds; the agent checks its range.
export function timeoutOf(text: string): number | null {
  const value = Number(text.trim());
  return text.trim() !== "" && Number.isSafeInteger(value) && value >= 0 ? value : null;
}

// What the agent answers for a timeout out of range, for a text that is no number at all.
const kTimeoutRefused: CommandError = {
  code: "COMMON_VALIDATION_FAILED",
  i18n_key: "errors:COMMON_VALIDATION_FAILED",
  retry_after_ms: null,
  fields: [{ field: "tts_timeout_ms", rule: "range", param: "500-15000" }],
};

export function LpSettings({ settings, save }: LpSettingsProps) {
  const t = useT();
  const { toasts } = useServices();
  const [allow, setAllow] = useState(settings.allow_games_start_live);
  const [timeout, setTimeoutText] = useState(String(settings.tts_timeout_ms));
  const [shortcut, setShortcut] = useState(keysLabel(settings.panic_shortcut));
  const [error, setError] = useState<CommandError | null>(null);
  const [busy, setBusy] = useState(false);
  const submit = async (event: Event) => {
    event.preventDefault();
    const timeoutMs = timeoutOf(timeout);
    if (timeoutMs === null) {
      setError(kTimeoutRefused);
      return;
    }
    setBusy(true);
    const failed = await save({
      allow_games_start_live: allow,
      tts_timeout_ms: timeoutMs,
      panic_shortcut: shortcut === keysLabel(settings.panic_shortcut) ? settings.panic_shortcut : shortcut,
      panic_shortcut_registered: settings.panic_shortcut_registered,
    });
    setBusy(false);
    setError(failed);
    if (failed === null) toasts.push("success", "agent:settings.saved");
  };
  const problem = (field: string) => {
    const found = fieldError(error, field);
    return found === undefined ? null : (
      <span class="qv-field-error" data-field={field}>
        {fieldErrorText(t, found)}
      </span>
    );
  };
  // A field error is shown beside its field; any other failure below the form.
  const formError = error !== null && (error.fields === undefined || error.fields.length === 0) ? error : null;
  return (
    <form class="qv-lp-settings" data-testid="lp-settings" onSubmit={submit} noValidate>
      <h2>{t("agent:live_profiles.settings.title")}</h2>
      <label class="qv-check">
        <input
          type="checkbox"
          id="lp-allow-games"
          checked={allow}
          onChange={(event) => setAllow((event.currentTarget as HTMLInputElement).checked)}
        />
        {t("agent:live_profiles.settings.allow_games_start_live")}
      </label>
      <div class="qv-field">
        <label for="lp-tts-timeout">{t("agent:live_profiles.settings.tts_timeout_ms")}</label>
        <input
          id="lp-tts-timeout"
          inputMode="numeric"
          value={timeout}
          aria-invalid={fieldError(error, "tts_timeout_ms") !== undefined}
          onInput={(event) => setTimeoutText((event.currentTarget as HTMLInputElement).value)}
        />
        <span class="qv-muted">{t("agent:live_profiles.settings.tts_timeout_hint")}</span>
        {problem("tts_timeout_ms")}
      </div>
      <div class="qv-field">
        <label for="lp-panic-shortcut">{t("agent:live_profiles.settings.panic_shortcut")}</label>
        <input
          id="lp-panic-shortcut"
          value={shortcut}
          aria-invalid={fieldError(error, "panic_shortcut") !== undefined}
          onInput={(event) => setShortcut((event.currentTarget as HTMLInputElement).value)}
        />
        {!settings.panic_shortcut_registered && (
          <span class="qv-muted">{t("agent:live_profiles.settings.panic_not_registered")}</span>
        )}
        {problem("panic_shortcut")}
      </div>
      <FormError error={formError} />
      <p class="qv-actions">
        <button type="submit" class="qv-button" data-testid="lp-settings-save" disabled={busy}>
          {t("agent:settings.save")}
        </button>
      </p>
    </form>
  );
}
