// ui/src/voice/_components/preset_row.tsx - one reader preset in the list: its name, language and
// voice, whether it is in force, and activating, editing and deleting it.
import { useT } from "../../shared/i18n_context";
import type { VoicePreset } from "../_hooks/ipc_ext";
import { presetName } from "./preset_name";

export interface PresetRowProps {
  preset: VoicePreset;
  active: boolean;
  busy: boolean;
  activate(): void;
  edit(): void;
  remove(): void;
}

export function PresetRow({ preset, active, busy, activate, edit, remove }: PresetRowProps) {
  const t = useT();
  return (
    <li class="qv-voice-preset" data-preset={preset.id} data-active={active}>
      <div>
        <strong>{presetName(t, preset)}</strong>
        {active && <span class="qv-pill"> {t("agent:voice.presets.in_force")}</span>}
        <p class="qv-muted">
          {t("agent:voice.presets.summary", {
            lang: t(`agent:voice.langs.${preset.lang}`),
            speed: preset.speed.toFixed(2),
            volume: Math.round(preset.volume * 100),
            quality: t(`agent:voice.quality.${preset.quality}`),
          })}
        </p>
      </div>
      <div class="qv-actions">
        <button
          type="button"
          class="qv-button qv-button-quiet"
          data-testid="voice-preset-activate"
          disabled={busy}
          onClick={activate}
        >
          {active ? t("agent:voice.presets.deactivate") : t("agent:voice.presets.activate")}
        </button>
        <button
          type="button"
          class="qv-button qv-button-quiet"
          data-testid="voice-preset-edit"
          disabled={busy}
          onClick={edit}
        >
          {t("agent:voice.presets.edit")}
        </button>
        <button
          type="button"
          class="qv-button qv-button-quiet"
          data-testid="voice-preset-delete"
          disabled={busy}
          onClick={remove}
        >
          {t("agent:voice.presets.delete")}
        </button>
      </div>
    </li>
  );
}
