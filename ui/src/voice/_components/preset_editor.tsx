// ui/src/voice/_components/preset_editor.tsx - a reader preset being made or changed: name,
// language and voice, speed, volume, quality and the mastering, heard with a preview before it is
// saved. The agent trims the name, clamps the numbers and refuses an empty name.
import { useState } from "preact/hooks";
import { FormError } from "../../shared/form/field";
import { useT } from "../../shared/i18n_context";
import type { CommandError } from "../../shared/ipc";
import type { Lang } from "../_hooks/ipc";
import type { RenderStats, VoicePreset } from "../_hooks/ipc_ext";
import type { PreviewState } from "../_hooks/use_voices";
import { useVoices } from "../_hooks/use_voices";
import { CheckField, LangField, QualityField, RangeField, SelectField, VolumeField } from "./fields";
import { presetName } from "./preset_name";

export interface PresetEditorProps {
  initial: VoicePreset;
  preview: PreviewState;
  playPreset(preset: VoicePreset): void;
  save(preset: VoicePreset): Promise<VoicePreset | CommandError>;
  close(): void;
}

const kMasterFlags = ["highpass", "deesser", "compressor", "limiter"] as const;

export function PresetEditor({ initial, preview, playPreset, save, close }: PresetEditorProps) {
  const t = useT();
  const shownName = presetName(t, initial);
  const [preset, setPreset] = useState<VoicePreset>({ ...initial, name: shownName });
  const [error, setError] = useState<CommandError | null>(null);
  const [busy, setBusy] = useState(false);
  const { voices } = useVoices(preset.lang);
  const edit = (change: Partial<VoicePreset>) => setPreset((p) => ({ ...p, ...change }));
  const voiceOptions = (voices.value ?? []).map((v) => ({ value: v.id, label: v.name }));
  if (preset.voice !== "" && !voiceOptions.some((o) => o.value === preset.voice)) {
    voiceOptions.unshift({ value: preset.voice, label: preset.voice });
  }
  const submit = async (event: Event) => {
    event.preventDefault();
    setBusy(true);
    // A name left as shown keeps the agent's own.
    const saved = await save(preset.name === shownName ? { ...preset, name: initial.name } : preset);
    setBusy(false);
    if ("code" in saved) setError(saved);
    else close();
  };
  const stats: RenderStats | null = preview.stats;
  return (
    <form class="qv-voice-editor" data-testid="voice-preset-editor" onSubmit={submit} noValidate>
      <h3>{preset.id === "" ? t("agent:voice.presets.new_title") : t("agent:voice.presets.edit_title")}</h3>
      <div class="qv-field">
        <label for="voice-preset-name">{t("agent:voice.presets.name")}</label>
        <input
          id="voice-preset-name"
          maxLength={40}
          value={preset.name}
          onInput={(event) => edit({ name: (event.currentTarget as HTMLInputElement).value })}
        />
      </div>
      <LangField id="voice-preset-lang" value={preset.lang} onChange={(lang: Lang) => edit({ lang, voice: "" })} />
      <SelectField
        id="voice-preset-voice"
        label={t("agent:voice.reader.voice")}
        value={preset.voice}
        options={[{ value: "", label: t("agent:voice.reader.default_voice") }, ...voiceOptions]}
        onChange={(voice) => edit({ voice })}
      />
      <RangeField
        id="voice-preset-speed"
        label={t("agent:voice.fields.speed")}
        value={preset.speed}
        min={0.7}
        max={1.5}
        step={0.05}
        onChange={(speed) => edit({ speed })}
      />
      <VolumeField id="voice-preset-volume" value={preset.volume} onChange={(volume) => edit({ volume })} />
      <QualityField id="voice-preset-quality" value={preset.quality} onChange={(quality) => edit({ quality })} />
      <CheckField
        id="voice-preset-enhance"
        label={t("agent:voice.presets.enhance")}
        checked={preset.enhance}
        onChange={(enhance) => edit({ enhance })}
      />
      {preset.enhance && (
        <fieldset class="qv-voice-kinds">
          <legend>{t("agent:voice.presets.master")}</legend>
          {kMasterFlags.map((flag) => (
            <CheckField
              key={flag}
              id={`voice-preset-${flag}`}
              label={t(`agent:voice.presets.master_${flag}`)}
              checked={preset.master[flag]}
              onChange={(on) => edit({ master: { ...preset.master, [flag]: on } })}
            />
          ))}
        </fieldset>
      )}
      <FormError error={error ?? preview.error} />
      {stats !== null && (
        <p class="qv-muted" data-testid="voice-preset-preview-stats">
          {t("agent:voice.preview.stats", { first: stats.first_chunk_ms, audio: stats.audio_ms })}
        </p>
      )}
      <p class="qv-actions">
        <button
          type="button"
          class="qv-button qv-button-quiet"
          data-testid="voice-preset-preview"
          disabled={preview.busy}
          onClick={() => playPreset(preset)}
        >
          {preview.busy ? t("agent:voice.preview.playing") : t("agent:voice.preview.play")}
        </button>
        <button type="button" class="qv-button qv-button-quiet" onClick={close}>
          {t("agent:voice.presets.cancel")}
        </button>
        <button type="submit" class="qv-button" data-testid="voice-preset-save" disabled={busy}>
          {t("agent:voice.presets.save")}
        </button>
      </p>
    </form>
  );
}
