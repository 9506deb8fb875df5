// ui/src/voice/_components/preset_name.ts - the name a reader preset is shown by. The agent names
// the preset it makes from the first reader settings "Mi voz (<language code>)"; while that name
// is left as it is, it is shown in the UI language. Every other name is the streamer's own.
import type { T } from "../../shared/i18n_context";
import type { VoicePreset } from "../_hooks/ipc_ext";

const kDefaultPresetId = "default";

const kAgentName = /^Mi voz \(([a-z]{2})\)$/;

export function presetName(t: T, preset: Pick<VoicePreset, "id" | "name">): string {
  const agentName = preset.id === kDefaultPresetId ? kAgentName.exec(preset.name) : null;
  return agentName === null ? preset.name : t("agent:voice.presets.default_name", { lang: agentName[1]! });
}
