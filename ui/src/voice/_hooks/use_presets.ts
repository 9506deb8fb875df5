// ui/src/voice/_hooks/use_presets.ts - the reader presets: `voice_presets_list`, replaced by every
// "voice://presets" and by the answer of every change, with the quick speed and volume controls.
// A change answers null or its error in the voice texts.
import { useEffect, useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { type CommandError, type Ipc, toCommandError } from "../../shared/ipc";
import { createResource, type Resource } from "../../shared/resource";
import { useStore } from "../../shared/store";
import { attempt, type Lang, voiceError } from "./ipc";
import { createVoiceIpcExt, type PresetList, readPresetList, type VoiceIpcExt, type VoicePreset } from "./ipc_ext";

export const kPresetsEvent = "voice://presets";
// The most presets the agent keeps.
export const kMaxPresets = 32;

export interface PresetsModel {
  presets: Resource<PresetList>;
  start(): Promise<void>;
  stop(): void;
  template(lang: Lang): Promise<VoicePreset | CommandError>;
  save(preset: VoicePreset): Promise<VoicePreset | CommandError>;
  remove(id: string): Promise<CommandError | null>;
  activate(id: string | null): Promise<CommandError | null>;
  setSpeed(speed: number): Promise<CommandError | null>;
  setVolume(volume: number): Promise<CommandError | null>;
}

async function answer<T>(run: () => Promise<T>): Promise<T | CommandError> {
  try {
    return await run();
  } catch (raw) {
    return voiceError(toCommandError(raw));
  }
}

export function createPresets(ipc: Ipc, ext: VoiceIpcExt = createVoiceIpcExt(ipc)): PresetsModel {
  const presets = createResource<PresetList>(ipc, {
    command: () => ipc.invoke("voice_presets_list"),
    event: kPresetsEvent,
    read: readPresetList,
  });
  const replace = async (run: Promise<PresetList>) => presets.set(await run);
  return {
    presets,
    start: () => presets.start(),
    stop: () => presets.stop(),
    template: (lang) => answer(() => ext.presetTemplate(lang)),
    save: (preset) =>
      answer(async () => {
        const saved = await ext.presetSave(preset);
        await presets.reload();
        return saved;
      }),
    remove: (id) => attempt(() => replace(ext.presetDelete(id))),
    activate: (id) => attempt(() => replace(ext.presetActivate(id))),
    setSpeed: (speed) => attempt(() => replace(ext.speedSet(speed))),
    setVolume: (volume) => attempt(() => replace(ext.volumeSet(volume))),
  };
}

export function usePresets() {
  const { ipc } = useServices();
  const model = useMemo(() => createPresets(ipc), [ipc]);
  useEffect(() => {
    void model.start();
    return () => model.stop();
  }, [model]);
  return { model, presets: useStore(model.presets.state) };
}
