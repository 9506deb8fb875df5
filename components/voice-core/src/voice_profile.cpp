// qv/voice_core/voice_profile.cpp - voice profile checks.
#include "qv/voice_core/voice_profile.hpp"

#include "qv/text/unicode.hpp"
#include "qv/voice_core/voice_id.hpp"

#include <cmath>

namespace qv::voice_core {
namespace {

// Validates voice profiles and looks up the state file of a cloned voice by language. validate
// stops at the first broken rule and returns an error with a Spanish message. After the id and
// name checks, a built-in voice needs just a matching source with a pack voice, while a cloned one
// goes on to path, language and consent checks.
VoiceError profile_error(std::string_view id, std::string_view reason) {
  return VoiceError(Code::InvalidInput, "perfil " + std::string(id) + ": " + std::string(reason));
}

bool blank(std::string_view text) { return text::trim(text).empty(); }

}  // namespace

bool is_safe_relative_path(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.front() == '\\') return false;
  // A colon would allow a Windows drive prefix such as C:x, which has no leading separator to
  // catch it.
  if (path.find(':') != std::string_view::npos) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = path.find_first_of("/\\", start);
    const std::string_view piece = path.substr(start, end == std::string_view::npos ? path.npos : end - start);
    // Both separators split on every platform, so a\..\b is refused like a/../b; doubled or
    // trailing separators leave an empty piece and fail too.
    if (piece.empty() || piece == "." || piece == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

std::expected<void, VoiceError> VoiceProfile::validate() const {
  if (auto parsed = VoiceId::parse(id); !parsed) return std::unexpected(parsed.error());
  if (blank(name)) return std::unexpected(profile_error(id, "nombre vacío"));
  if (kind == VoiceKind::Builtin) {
    const auto* builtin = std::get_if<BuiltinSource>(&source);
    if (builtin == nullptr || builtin->pack_voice.empty()) {
      return std::unexpected(profile_error(id, "kind y source no coinciden"));
    }
    return {};
  }
  const auto* cloned = std::get_if<ClonedSource>(&source);
  if (cloned == nullptr) return std::unexpected(profile_error(id, "kind y source no coinciden"));
  // VoiceId::parse has let colons through at this point, yet a cloned id has to serve as a folder
  // name.
  if (!is_valid_voice_id(id)) return std::unexpected(profile_error(id, "id no apto como carpeta"));
  bool paths_safe = is_safe_relative_path(cloned->reference_wav);
  for (const auto& [language, path] : cloned->state_files) paths_safe = paths_safe && is_safe_relative_path(path);
  if (!paths_safe) return std::unexpected(profile_error(id, "ruta no relativa"));
  if (!cloned->state_files.contains(lang)) {
    return std::unexpected(profile_error(id, "falta el estado del idioma principal"));
  }
  if (blank(cloned->consent.streamer_name) || blank(cloned->consent.phrase)) {
    return std::unexpected(profile_error(id, "consentimiento incompleto"));
  }
  const float cer = cloned->consent.cer;
  // Written as a negated range so that NaN, for which both comparisons are false, is refused as
  // well.
  if (!(cer >= 0.0F && cer <= 1.0F)) return std::unexpected(profile_error(id, "cer fuera de rango"));
  return {};
}

std::optional<std::string> VoiceProfile::state_for(Lang language) const {
  const auto* cloned = std::get_if<ClonedSource>(&source);
  // kind and source are separate fields that can disagree, so both must say cloned before the map
  // is searched.
  if (kind != VoiceKind::Cloned || cloned == nullptr) return std::nullopt;
  const auto found = cloned->state_files.find(language);
  if (found == cloned->state_files.end()) return std::nullopt;
  return found->second;
}

}  // namespace qv::voice_core
