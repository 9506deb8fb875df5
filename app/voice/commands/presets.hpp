// voice/commands/presets.hpp - the reader preset commands: list, template, save, delete, activate.
//
// Each is the blocking work of one command, run once on the blocking pool with a share of the
// service; each needs the running runtime and none starts it. Saving, deleting and activating
// publish "voice://presets" before they answer (nothing on a failure). A deleted or cleared
// preset in force gives the reader back the stored settings' volume.
//
// Lives on: the blocking pool.
// Errors: qv::voice_core::VoiceError (InvalidInput "perfil de lectura inexistente: {}", the
// runtime's save and file errors, the missing runtime's EngineInit).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <type_traits>

#include "qv/json/shape.hpp"
#include "qv/voice_core/lang.hpp"
#include "qv/voice_runtime/presets.hpp"
#include "voice/service.hpp"

namespace qv::app::voice {

struct PresetTemplateArgs {
  voice_core::Lang lang = voice_core::Lang::Es;
};
constexpr auto json_shape(std::type_identity<PresetTemplateArgs>) {
  return json::record<PresetTemplateArgs>("PresetTemplateArgs", json::field("lang", &PresetTemplateArgs::lang));
}

struct PresetSaveArgs {
  voice_runtime::VoicePreset preset;
};
constexpr auto json_shape(std::type_identity<PresetSaveArgs>) {
  return json::record<PresetSaveArgs>("PresetSaveArgs", json::field("preset", &PresetSaveArgs::preset));
}

struct PresetIdArgs {
  std::string id;
};
constexpr auto json_shape(std::type_identity<PresetIdArgs>) {
  return json::record<PresetIdArgs>("PresetIdArgs", json::field("id", &PresetIdArgs::id));
}

struct PresetActivateArgs {
  std::optional<std::string> id;  // absent or null: no preset in force
};
constexpr auto json_shape(std::type_identity<PresetActivateArgs>) {
  return json::record<PresetActivateArgs>("PresetActivateArgs", json::field("id", &PresetActivateArgs::id));
}

[[nodiscard]] std::expected<voice_runtime::PresetList, voice_core::VoiceError> voice_presets_list(VoiceService& voice);
// A fresh unsaved preset of the language: its female default voice, the runtime's quality.
[[nodiscard]] std::expected<voice_runtime::VoicePreset, voice_core::VoiceError> voice_preset_template(
    VoiceService& voice, const PresetTemplateArgs& args);
[[nodiscard]] std::expected<voice_runtime::VoicePreset, voice_core::VoiceError> voice_preset_save(
    VoiceService& voice, const PresetSaveArgs& args);
[[nodiscard]] std::expected<voice_runtime::PresetList, voice_core::VoiceError> voice_preset_delete(
    VoiceService& voice, const PresetIdArgs& args);
[[nodiscard]] std::expected<voice_runtime::PresetList, voice_core::VoiceError> voice_preset_activate(
    VoiceService& voice, const PresetActivateArgs& args);

// "voice://presets" through the service's UI events, when it has them.
void publish_presets(const VoiceService& voice);

}  // namespace qv::app::voice
