// qv/voice_core/voice_profile.hpp - the profile of a voice (its profile.json) and its checks.
//
// A profile is built in (a name inside a voices file) or cloned (a reference recording, one
// voice state file per language and the speaker's consent). Profiles read from disk are outside
// input: `validate` makes sure a cloned voice's id can name a folder and that every path it
// stores stays inside the voice's folder. Reading and writing profile.json belong to the voice
// data layer.
// Lives on: any thread (plain values).
// Errors: qv::voice_core::VoiceError (InvalidInput).
#pragma once

#include "qv/json/shape.hpp"
#include "qv/voice_core/error.hpp"
#include "qv/voice_core/lang.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace qv::voice_core {

enum class Gender : std::uint8_t { Female = 0, Male = 1 };

constexpr auto json_shape(std::type_identity<Gender>) {
  return json::enumeration<Gender>({{"female", Gender::Female}, {"male", Gender::Male}});
}

enum class VoiceKind : std::uint8_t { Builtin = 0, Cloned = 1 };

struct ConsentRecord {
  std::string phrase;
  std::string phrase_hash;
  std::string nonce_hash;
  std::string transcript;
  float cer = 0.0F;  // character error rate of the spoken phrase, 0..1
  std::uint64_t verified_at_ms = 0;
  std::string asr_model;
  std::string audio_sha256;
  std::string streamer_name;
  std::uint32_t corpus_version = 0;  // version of the phrase corpus

  friend bool operator==(const ConsentRecord&, const ConsentRecord&) = default;
};

struct BuiltinSource {
  std::string pack_voice;  // the name inside the voices file

  friend bool operator==(const BuiltinSource&, const BuiltinSource&) = default;
};

struct ClonedSource {
  std::string reference_wav;               // relative to the voice's folder
  std::map<Lang, std::string> state_files;  // relative to the voice's folder
  ConsentRecord consent;

  friend bool operator==(const ClonedSource&, const ClonedSource&) = default;
};

using VoiceSource = std::variant<BuiltinSource, ClonedSource>;

struct VoiceProfile {
  std::string id;
  std::string name;
  VoiceKind kind = VoiceKind::Builtin;
  Lang lang = Lang::Es;
  std::optional<Gender> gender;
  std::uint64_t created_at_ms = 0;
  VoiceSource source;

  // Nothing, or the first failed check: the id's own VoiceId error, then InvalidInput
  // "perfil <id>: <reason>" with "nombre vacío", "kind y source no coinciden", "id no apto como
  // carpeta", "ruta no relativa", "falta el estado del idioma principal", "consentimiento
  // incompleto" or "cer fuera de rango".
  [[nodiscard]] std::expected<void, VoiceError> validate() const;

  // A cloned profile's state file for `language`; none for a built-in profile.
  [[nodiscard]] std::optional<std::string> state_for(Lang language) const;

  friend bool operator==(const VoiceProfile&, const VoiceProfile&) = default;
};

// A relative path that stays inside its folder: not empty, no leading '/' or '\\', no ':', and
// no empty, "." or ".." piece between '/' or '\\' separators.
[[nodiscard]] bool is_safe_relative_path(std::string_view path);

}  // namespace qv::voice_core
