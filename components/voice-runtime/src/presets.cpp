// qv/voice_runtime/presets.cpp - the presets file and its store.
#include "qv/voice_runtime/presets.hpp"

#include "qv/json/strict_reader.hpp"
#include "qv/json/writer.hpp"
#include "qv/voice_core/builtin_catalog.hpp"
#include "qv/voice_core/voice_id.hpp"
#include "qv/voice_runtime/json_file.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include <fmt/format.h>

namespace qv::voice_runtime {
namespace {

using voice_core::Code;
using voice_core::VoiceError;

// `master` as presets store it: every key optional, defaulting to default_master().
struct PresetMaster : voice_dsp::MasterConfig {
  PresetMaster() : voice_dsp::MasterConfig(default_master()) {}
};

template <class M>
constexpr json::Field<PresetMaster, M> master_field(std::string_view key, M voice_dsp::MasterConfig::*member) {
  // A pointer to a member of the base converts to a pointer to a member of PresetMaster, so the
  // MasterConfig fields can be listed without declaring them again.
  return {key, static_cast<M PresetMaster::*>(member), json::kDefault, {}};
}

constexpr auto json_shape(std::type_identity<PresetMaster>) {
  using M = voice_dsp::MasterConfig;
  return json::record<PresetMaster>("MasterConfig", master_field("highpass", &M::highpass),
                                    master_field("deesser", &M::deesser), master_field("compressor", &M::compressor),
                                    master_field("gain_db", &M::gain_db), master_field("limiter", &M::limiter));
}

}  // namespace

// Wall-clock time, which can jump when the system clock is set, so it suits stamps but not
// measuring durations.
std::uint64_t system_now_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

// Also the starting point of PresetMaster: changing a value alters how stored presets that lack
// that key are read.
voice_dsp::MasterConfig default_master() {
  return {.highpass = true, .deesser = false, .compressor = true, .gain_db = 0.0F, .limiter = true};
}

std::string default_spanish_voice_id() {
  return voice_core::builtin_voice_id(voice_core::Lang::Es, voice_core::default_voice(voice_core::Lang::Es, false).name);
}

std::expected<voice_dsp::MasterConfig, json::ReadError> read_preset_master(json::NodeView view) {
  auto master = json::read_node<PresetMaster>(view);
  if (!master) return std::unexpected(master.error());
  // Slices off the PresetMaster wrapper, which is needed only to supply defaults during the read.
  return static_cast<voice_dsp::MasterConfig>(*master);
}

// Sets three fields and leaves the rest, the id among them, as VoicePreset initialises them.
// Lookups go by id, so a preset needs one before it can be found again.
VoicePreset new_preset(std::string name, voice_core::Lang lang, std::string voice) {
  VoicePreset preset;
  preset.name = std::move(name);
  preset.lang = lang;
  preset.voice = std::move(voice);
  return preset;
}

VoicePreset default_preset() { return new_preset({}, voice_core::Lang::Es, default_spanish_voice_id()); }

// A missing file is a normal state and gives an empty list with no active preset, while an
// unreadable or malformed one is an error. Takes no lock itself; list_presets calls it under
// store.lock.
std::expected<PresetList, VoiceError> read_presets_file(const std::filesystem::path& path) {
  auto bytes = read_file_if_exists(path);
  if (!bytes) return std::unexpected(bytes.error());
  if (!*bytes) return PresetList{.schema = 1, .active = std::nullopt, .presets = {}};
  auto list = json::read_text<PresetList>(**bytes);
  if (!list) return std::unexpected(VoiceError(Code::Io, fmt::format("{}: {}", path.string(), list.error().message)));
  return *list;
}

// Takes no lock either: a caller that reads, edits and writes back has to hold store.lock across
// the whole sequence, or it can overwrite a change made in between.
std::expected<void, VoiceError> write_presets_file(const std::filesystem::path& path, const PresetList& list) {
  return write_json_file(path, json::write(list));
}

VoiceError broken_preset_store() { return VoiceError(Code::Io, "perfiles de lectura: lock envenenado"); }

std::expected<PresetList, VoiceError> list_presets(const PresetStore& store) {
  // Two results are nested: the outer fails when the lock cannot be used, the inner when the file
  // cannot be read. Each call reads the file again.
  auto read = store.lock->with([&](std::monostate&) { return read_presets_file(store.path); });
  if (!read) return std::unexpected(broken_preset_store());
  return *read;
}

std::expected<VoicePreset, VoiceError> find_preset(const PresetStore& store, std::string_view id) {
  auto list = list_presets(store);
  if (!list) return std::unexpected(list.error());
  const auto found = std::ranges::find(list->presets, id, &VoicePreset::id);
  if (found == list->presets.end()) {
    return std::unexpected(VoiceError(Code::InvalidInput, fmt::format("perfil de lectura inexistente: {}", id)));
  }
  return *found;
}

std::expected<std::optional<VoicePreset>, VoiceError> stored_active_preset(const PresetStore& store) {
  auto list = list_presets(store);
  if (!list) return std::unexpected(list.error());
  if (!list->active) return std::nullopt;
  const auto found = std::ranges::find(list->presets, *list->active, &VoicePreset::id);
  // An active id that matches no preset counts as no active preset, whereas find_preset reports an
  // unknown id as an error.
  if (found == list->presets.end()) return std::nullopt;
  return *found;
}

}  // namespace qv::voice_runtime
