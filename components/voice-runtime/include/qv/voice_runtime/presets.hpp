// qv/voice_runtime/presets.hpp - reader presets, "presets.json" and the store that guards it.
//
// A preset bundles the reader's language, voice, speed, volume, quality, mastering and optional
// emoji and moderation replacements. Every key of a preset, of its `master` and of the file may be
// left out (it takes the default preset's value), unknown keys are dropped, a repeated key makes
// the whole file unreadable, and the records also read as arrays of their values in key order.
// Nothing is cached: every lookup reads the file again under the store lock.
// Lives on: any thread (the store lock is shared by every copy of a `PresetStore`).
// Errors: qv::voice_core::VoiceError (Io, InvalidInput).
#pragma once

#include "qv/json/shape.hpp"
#include "qv/voice_chat/settings.hpp"
#include "qv/voice_core/error.hpp"
#include "qv/voice_core/lang.hpp"
#include "qv/voice_core/quality.hpp"
#include "qv/voice_dsp/master_config.hpp"
#include "qv/voice_runtime/guarded.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace qv::voice_runtime {

// The mastering switches of a new preset: high-pass, compressor and limiter on, de-esser off.
[[nodiscard]] voice_dsp::MasterConfig default_master();

// "builtin:es:<the default female Spanish voice>".
[[nodiscard]] std::string default_spanish_voice_id();

struct VoicePreset {
  std::string id;  // empty until saved
  std::string name;
  voice_core::Lang lang = voice_core::Lang::Es;
  std::string voice = default_spanish_voice_id();
  float speed = 1.0F;
  float volume = 0.8F;
  voice_core::Quality quality = voice_core::Quality::Fast;
  bool enhance = true;
  voice_dsp::MasterConfig master = default_master();
  std::optional<std::string> gain_for;  // "<voice id>@<Small|Fast|High>" the gain was measured for
  std::optional<voice_chat::EmojiMode> emojis;
  std::optional<voice_chat::ModerationConfig> moderation;
  std::uint64_t created_at_ms = 0;
  std::uint64_t updated_at_ms = 0;
  friend bool operator==(const VoicePreset&, const VoicePreset&) = default;
};

[[nodiscard]] std::expected<voice_dsp::MasterConfig, json::ReadError> read_preset_master(json::NodeView view);

constexpr auto json_shape(std::type_identity<VoicePreset>) {
  using json::field;
  using json::kDefault;
  using P = VoicePreset;
  return json::record<P>(
      "VoicePreset", field("id", &P::id, kDefault), field("name", &P::name, kDefault),
      field("lang", &P::lang, kDefault), field("voice", &P::voice, kDefault), field("speed", &P::speed, kDefault),
      field("volume", &P::volume, kDefault), field("quality", &P::quality, kDefault),
      field("enhance", &P::enhance, kDefault),
      json::Field<P, voice_dsp::MasterConfig, decltype(&read_preset_master)>{"master", &P::master, kDefault,
                                                                             &read_preset_master},
      field("gain_for", &P::gain_for), field("emojis", &P::emojis), field("moderation", &P::moderation),
      field("created_at_ms", &P::created_at_ms, kDefault), field("updated_at_ms", &P::updated_at_ms, kDefault));
}

// The whole of "presets.json". A file without `schema` reads as 0 and is written back as 0.
struct PresetList {
  std::uint32_t schema = 0;
  std::optional<std::string> active;
  std::vector<VoicePreset> presets;  // in the order of their first save
  friend bool operator==(const PresetList&, const PresetList&) = default;
};

constexpr auto json_shape(std::type_identity<PresetList>) {
  using json::field;
  using L = PresetList;
  return json::record<L>("PresetList", field("schema", &L::schema, json::kDefault), field("active", &L::active),
                         field("presets", &L::presets, json::kDefault));
}

// A fresh preset: empty id, the given name, language and voice, every other field at its default.
[[nodiscard]] VoicePreset new_preset(std::string name, voice_core::Lang lang, std::string voice);
// The values of absent keys: new_preset("", es, the default Spanish voice).
[[nodiscard]] VoicePreset default_preset();

// A missing file reads as schema 1, no active preset, no presets. Io "{path}: {reader error}"
// for a file that is not a valid list. The caller holds the store lock.
[[nodiscard]] std::expected<PresetList, voice_core::VoiceError> read_presets_file(const std::filesystem::path& path);
[[nodiscard]] std::expected<void, voice_core::VoiceError> write_presets_file(const std::filesystem::path& path,
                                                                            const PresetList& list);

[[nodiscard]] std::uint64_t system_now_ms();

// The path of "presets.json" and the lock every copy shares. The lock guards the file: whoever
// reads, changes and writes it holds the lock for the whole sequence.
struct PresetStore {
  std::filesystem::path path;
  std::shared_ptr<Guarded<std::monostate>> lock = std::make_shared<Guarded<std::monostate>>();
  std::function<std::uint64_t()> now_ms = system_now_ms;  // Unix milliseconds of saves
};

// Io "perfiles de lectura: lock envenenado" once the store lock is broken.
[[nodiscard]] voice_core::VoiceError broken_preset_store();

[[nodiscard]] std::expected<PresetList, voice_core::VoiceError> list_presets(const PresetStore& store);
// InvalidInput "perfil de lectura inexistente: {id}" when no preset has exactly this id.
[[nodiscard]] std::expected<VoicePreset, voice_core::VoiceError> find_preset(const PresetStore& store,
                                                                            std::string_view id);
// The preset the file names active; none when `active` is null or names no preset.
[[nodiscard]] std::expected<std::optional<VoicePreset>, voice_core::VoiceError> stored_active_preset(
    const PresetStore& store);

}  // namespace qv::voice_runtime
