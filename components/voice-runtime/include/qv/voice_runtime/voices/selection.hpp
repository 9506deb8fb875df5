// qv/voice_runtime/voices/selection.hpp - which voice speaks: the active voices, resolution of a
// voice id and the default voice of a language.
//
// A built-in id ("builtin:<lang>:<name>") resolves against the catalogue in force when it lists
// voices of that language, else against the built-in voice table; any other id names a cloned
// voice folder whose profile is read, validated and checked against its attestation on every
// call. "active.json" in the voices folder maps language codes to voice ids.
// Lives on: any thread (no state of its own; each call reads the files again).
// Errors: qv::voice_core::VoiceError (InvalidInput "voz desconocida: {}", "id no apto: {}",
// "perfil inexistente: {}", "id distinto en {}", profile checks; Io; ConsentRejected).
#pragma once

#include "qv/json/shape.hpp"
#include "qv/voice_core/catalog.hpp"
#include "qv/voice_core/error.hpp"
#include "qv/voice_core/lang.hpp"
#include "qv/voice_core/synth_options.hpp"
#include "qv/voice_core/voice_profile.hpp"
#include "qv/voice_runtime/guarded.hpp"
#include "qv/voice_runtime/voices/voice_store.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qv::voice_runtime {

inline constexpr std::string_view kActiveVoicesFile = "active.json";  // in the voices folder, for readers and writers

enum class OtherLangs : std::uint8_t { Generic = 0, Skip = 1 };
constexpr auto json_shape(std::type_identity<OtherLangs>) {
  return json::enumeration<OtherLangs>({{"generic", OtherLangs::Generic}, {"skip", OtherLangs::Skip}});
}

using ActiveVoices = std::map<voice_core::Lang, std::string>;

struct VoiceSelection {
  ActiveVoices active;
  OtherLangs other_langs = OtherLangs::Generic;
  voice_core::Gender generic_gender = voice_core::Gender::Female;
  voice_core::SynthOptions synth;
  friend bool operator==(const VoiceSelection&, const VoiceSelection&) = default;
};

// A copy of the selection; the default record when the lock is broken.
[[nodiscard]] VoiceSelection active_selection_snapshot(const Guarded<VoiceSelection>& selection);

// Missing file: empty map. A repeated key keeps the last; a key that is no language code fails.
[[nodiscard]] std::expected<ActiveVoices, voice_core::VoiceError> load_active_voices(const std::filesystem::path& voices_dir);
[[nodiscard]] std::expected<void, voice_core::VoiceError> write_active_voices(const std::filesystem::path& voices_dir,
                                                                             const ActiveVoices& active);
// Reads "active.json", lets `change` edit the map and writes it back when it changed, all under
// the store's active lock; answers the map now stored. Io "voces activas: lock envenenado" once
// that lock is broken.
[[nodiscard]] std::expected<ActiveVoices, voice_core::VoiceError> update_active_voices(
    const VoiceStore& store, const std::function<void(ActiveVoices&)>& change);

[[nodiscard]] voice_core::VoiceProfile select_catalog_voice(voice_core::Lang lang, const voice_core::CatalogVoice& entry);

[[nodiscard]] std::expected<voice_core::VoiceProfile, voice_core::VoiceError> resolve_voice(const VoiceStore& store,
                                                                                           std::string_view id);

// Catalogue voices of the language, native with the gender, then with the gender, then any;
// else the built-in default of the language and gender.
[[nodiscard]] voice_core::VoiceProfile default_voice_for_lang(const CatalogStore* catalog, voice_core::Lang lang,
                                                              voice_core::Gender gender);

// The active voice of `wanted`; when it is missing or no longer resolves (logged as
// "voice.runtime.active_missing"), the default voice in the primary language, none with
// "skip", else the default voice when `ready` says the language may use it.
[[nodiscard]] std::optional<voice_core::VoiceProfile> active_voice_for_lang(
    const VoiceSelection& selection, voice_core::Lang primary, voice_core::Lang wanted, const VoiceStore& store,
    const std::function<bool(voice_core::Lang)>& ready);

}  // namespace qv::voice_runtime
