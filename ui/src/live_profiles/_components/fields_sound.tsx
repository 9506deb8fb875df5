// ui/src/live_profiles/_components/fields_sound.tsx - the form of "sound.play": the file chosen
// through the desktop's file dialog (or written), a check that the agent can play it, and a
// preview at the chosen volume.
import { useState } from "preact/hooks";
import { useT } from "../../shared/i18n_context";
import { type CommandError, toCommandError } from "../../shared/ipc";
import { FormError } from "../../shared/form/field";
import type { EditorIpc, SoundCheck } from "../_hooks/ipc";
import { type FieldsProps, FieldsInput } from "./fields_input";

export function FieldsSound(props: FieldsProps & { ipc: EditorIpc }) {
  const t = useT();
  const { ipc, action, onParam } = props;
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<SoundCheck | null>(null);
  const [error, setError] = useState<CommandError | null>(null);
  const path = typeof action.params.file === "string" ? action.params.file : "";
  const volume = typeof action.params.volume === "number" ? action.params.volume : 80;
  const run = async (work: () => Promise<void>) => {
    setBusy(true);
    setError(null);
    setResult(null);
    try {
      await work();
    } catch (raw) {
      setError(toCommandError(raw));
    }
    setBusy(false);
  };
  const pick = () =>
    run(async () => {
      const chosen = await ipc.pickSound();
      if (chosen !== null) onParam("file", chosen);
    });
  return (
    <div class="qv-lp-fields-sound">
      <FieldsInput {...props} />
      <p class="qv-actions">
        <button
          type="button"
          class="qv-button qv-button-quiet"
          data-testid="lp-sound-pick"
          disabled={busy}
          onClick={() => void pick()}
        >
          {t("agent:live_profiles.editor.sound_pick")}
        </button>
        <button
          type="button"
          class="qv-button qv-button-quiet"
          data-testid="lp-sound-check"
          disabled={busy || path === ""}
          onClick={() => void run(async () => setResult(await ipc.checkSound(path, volume)))}
        >
          {t("agent:live_profiles.editor.sound_check")}
        </button>
        <button
          type="button"
          class="qv-button qv-button-quiet"
          data-testid="lp-sound-preview"
          disabled={busy || path === ""}
          onClick={() => void run(async () => setResult(await ipc.previewSound(path, volume)))}
        >
          {t("agent:live_profiles.editor.sound_preview")}
        </button>
      </p>
      {result !== null && (
        <p class={result.ok ? "qv-muted" : "qv-notice"} data-testid="lp-sound-result" data-ok={result.ok}>
          {result.ok
            ? t("agent:live_profiles.editor.sound_ok", { seconds: ((result.audio_ms ?? 0) / 1000).toFixed(1) })
            : t("agent:live_profiles.editor.sound_failed", { code: result.code ?? "COMMON_INTERNAL" })}
        </p>
      )}
      <FormError error={error} />
    </div>
  );
}
