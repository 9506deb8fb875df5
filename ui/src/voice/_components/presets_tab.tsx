// ui/src/voice/_components/presets_tab.tsx - the reader presets: the list with the one in force,
// a new preset from the agent's template for a language, the editor, and the quick speed and
// volume of the reader (written into the preset in force, or the settings without one). A delete
// asks once more before it is sent.
import { useMemo, useState } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { FormError } from "../../shared/form/field";
import { useT } from "../../shared/i18n_context";
import type { CommandError } from "../../shared/ipc";
import type { ResourceState } from "../../shared/resource";
import { useStore } from "../../shared/store";
import type { Lang } from "../_hooks/ipc";
import { createVoiceIpcExt, type PresetList, type VoicePreset } from "../_hooks/ipc_ext";
import { kMaxPresets, type PresetsModel } from "../_hooks/use_presets";
import { createPreview } from "../_hooks/use_voices";
import { LangField, RangeField } from "./fields";
import { PresetEditor } from "./preset_editor";
import { presetName } from "./preset_name";
import { PresetRow } from "./preset_row";

export interface PresetsTabProps {
  model: PresetsModel;
  presets: ResourceState<PresetList>;
  // The reader's speed and volume without a preset in force.
  baseSpeed: number;
  baseVolume: number;
}

export function PresetsTab({ model, presets, baseSpeed, baseVolume }: PresetsTabProps) {
  const t = useT();
  const { ipc } = useServices();
  const ext = useMemo(() => createVoiceIpcExt(ipc), [ipc]);
  const preview = useMemo(createPreview, []);
  const previewState = useStore(preview.state);
  const [editing, setEditing] = useState<VoicePreset | null>(null);
  const [newLang, setNewLang] = useState<Lang>("es");
  const [confirm, setConfirm] = useState<string | null>(null);
  const [error, setError] = useState<CommandError | null>(null);
  const [busy, setBusy] = useState(false);
  const list = presets.value;
  const inForce = list?.presets.find((p) => p.id === list.active) ?? null;
  const [speed, setSpeed] = useState<number | null>(null);
  const [volume, setVolume] = useState<number | null>(null);
  const run = async (change: () => Promise<CommandError | null>) => {
    setBusy(true);
    setError(await change());
    setBusy(false);
  };
  const startNew = async () => {
    setBusy(true);
    const made = await model.template(newLang);
    setBusy(false);
    if ("code" in made) setError(made);
    else {
      setError(null);
      setEditing(made);
    }
  };
  const full = (list?.presets.length ?? 0) >= kMaxPresets;
  return (
    <section class="qv-voice-presets" data-testid="voice-presets">
      <FormError error={presets.error} />
      <div class="qv-voice-quick" data-testid="voice-quick">
        <p class="qv-muted">
          {inForce === null
            ? t("agent:voice.presets.none_in_force")
            : t("agent:voice.presets.quick_for", { name: presetName(t, inForce) })}
        </p>
        <RangeField
          id="voice-quick-speed"
          label={t("agent:voice.fields.speed")}
          value={speed ?? inForce?.speed ?? baseSpeed}
          min={0.7}
          max={1.5}
          step={0.05}
          onChange={setSpeed}
          onCommit={(value) =>
            void run(async () => {
              const failed = await model.setSpeed(value);
              setSpeed(null);
              return failed;
            })
          }
        />
        <RangeField
          id="voice-quick-volume"
          label={t("agent:voice.fields.volume")}
          value={volume ?? inForce?.volume ?? baseVolume}
          min={0}
          max={1}
          step={0.05}
          percent
          onChange={setVolume}
          onCommit={(value) =>
            void run(async () => {
              const failed = await model.setVolume(value);
              setVolume(null);
              return failed;
            })
          }
        />
      </div>
      {list !== null && list.presets.length === 0 && <p class="qv-muted">{t("agent:voice.presets.empty")}</p>}
      {list !== null && list.presets.length > 0 && (
        <ul class="qv-voice-preset-list" data-testid="voice-preset-list">
          {list.presets.map((preset) =>
            confirm === preset.id ? (
              <li class="qv-voice-preset" key={preset.id} data-preset={preset.id} data-confirm="true">
                <span>{t("agent:voice.presets.confirm_delete", { name: presetName(t, preset) })}</span>
                <span class="qv-actions">
                  <button
                    type="button"
                    class="qv-button"
                    data-testid="voice-preset-delete-yes"
                    onClick={() => {
                      setConfirm(null);
                      void run(() => model.remove(preset.id));
                    }}
                  >
                    {t("agent:voice.presets.delete")}
                  </button>
                  <button type="button" class="qv-button qv-button-quiet" onClick={() => setConfirm(null)}>
                    {t("agent:voice.presets.cancel")}
                  </button>
                </span>
              </li>
            ) : (
              <PresetRow
                key={preset.id}
                preset={preset}
                active={preset.id === list.active}
                busy={busy}
                activate={() => void run(() => model.activate(preset.id === list.active ? null : preset.id))}
                edit={() => setEditing(preset)}
                remove={() => setConfirm(preset.id)}
              />
            ),
          )}
        </ul>
      )}
      <FormError error={error} />
      {editing === null ? (
        <div class="qv-voice-new">
          <LangField id="voice-new-lang" value={newLang} onChange={setNewLang} />
          <button
            type="button"
            class="qv-button"
            data-testid="voice-preset-new"
            disabled={busy || full}
            onClick={startNew}
          >
            {t("agent:voice.presets.new")}
          </button>
          {full && <span class="qv-muted">{t("agent:voice.presets.full", { max: kMaxPresets })}</span>}
        </div>
      ) : (
        <PresetEditor
          key={editing.id || "new"}
          initial={editing}
          preview={previewState}
          playPreset={(preset) => void preview.run(() => ext.presetPreview(preset, null))}
          save={model.save}
          close={() => setEditing(null)}
        />
      )}
    </section>
  );
}
