// qv/voice_core/voice_id.cpp - voice id checks and built-in voice ids.
#include "qv/voice_core/voice_id.hpp"

#include "qv/text/unicode.hpp"
#include "qv/text/utf8.hpp"

namespace qv::voice_core {
namespace {

// Checks voice ids byte by byte and converts between a language plus name and a built-in id such
// as builtin:it:giovanni. VoiceId::parse and is_valid_voice_id share one check, but the latter
// also refuses colons, so built-in ids pass parse alone. Display names are derived separately,
// from words split at underscores.
constexpr std::size_t kMaxVoiceIdBytes = 96;
constexpr std::string_view kBuiltinPrefix = "builtin:";

bool is_id_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == ':' || c == '_';
}

bool is_valid_id(std::string_view text) {
  // Size is counted in bytes, so 96 passes and 97 fails; refusing a leading dot also rules out "."
  // and "..".
  if (text.empty() || text.size() > kMaxVoiceIdBytes || text.front() == '.') return false;
  for (const char c : text) {
    if (!is_id_byte(c)) return false;
  }
  return true;
}

}  // namespace

std::expected<VoiceId, VoiceError> VoiceId::parse(std::string_view text) {
  if (!is_valid_id(text)) {
    return std::unexpected(VoiceError(Code::InvalidInput, "voice_id inválido: " + quote_text(text)));
  }
  return VoiceId(std::string(text));
}

bool is_valid_voice_id(std::string_view text) {
  return is_valid_id(text) && text.find(':') == std::string_view::npos;
}

std::string builtin_voice_id(Lang lang, std::string_view name) {
  std::string id(kBuiltinPrefix);
  id += lang_code(lang);
  id += ':';
  id += name;
  return id;
}

std::optional<std::pair<Lang, std::string>> parse_builtin_voice_id(std::string_view text) {
  if (!text.starts_with(kBuiltinPrefix)) return std::nullopt;
  const std::string_view rest = text.substr(kBuiltinPrefix.size());
  // Splits at the first colon after the prefix, so builtin:es:a:b keeps a:b as the name; the name
  // is checked for emptiness alone.
  const std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view name = rest.substr(colon + 1);
  if (name.empty()) return std::nullopt;
  const auto lang = parse_lang(rest.substr(0, colon));
  if (!lang) return std::nullopt;
  return std::pair{*lang, std::string(name)};
}

std::string voice_display_name(std::string_view name) {
  std::string out;
  std::size_t start = 0;
  // Runs once more when start equals the size, then ends at size + 1; empty pieces add nothing, so
  // "_ana__maria_" becomes "Ana Maria".
  while (start <= name.size()) {
    std::size_t end = name.find('_', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view piece = name.substr(start, end - start);
    if (!piece.empty()) {
      if (!out.empty()) out += ' ';
      // Full upper-casing of the first character, which may give more than one ("ß" -> "SS").
      const std::size_t first = text::decode_utf8(piece, 0).length;
      out += text::to_upper(piece.substr(0, first));
      out += piece.substr(first);
    }
    start = end + 1;
  }
  return out;
}

}  // namespace qv::voice_core
