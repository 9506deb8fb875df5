// qv/voice_core/voice_id.cpp - voice id checks and built-in voice ids.
#include "qv/voice_core/voice_id.hpp"

#include "utf8.hpp"

#include <unicode/ustring.h>

#include <array>
#include <cstdint>

namespace qv::voice_core {
namespace {

constexpr std::size_t kMaxVoiceIdBytes = 96;
constexpr std::string_view kBuiltinPrefix = "builtin:";

bool is_id_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == ':' || c == '_';
}

bool is_valid_id(std::string_view text) {
  if (text.empty() || text.size() > kMaxVoiceIdBytes || text.front() == '.') return false;
  for (const char c : text) {
    if (!is_id_byte(c)) return false;
  }
  return true;
}

// Full upper-casing of one code point, appended as UTF-8.
void append_upper(char32_t c, std::string& out) {
  std::array<UChar, 2> source{};
  std::int32_t length = 1;
  if (c >= 0x10000) {
    source[0] = static_cast<UChar>(0xD7C0 + (c >> 10));
    source[1] = static_cast<UChar>(0xDC00 | (c & 0x3FF));
    length = 2;
  } else {
    source[0] = static_cast<UChar>(c);
  }
  std::array<UChar, 8> upper{};
  UErrorCode status = U_ZERO_ERROR;
  const std::int32_t n = u_strToUpper(upper.data(), 8, source.data(), length, "", &status);
  std::array<char, 32> bytes{};
  std::int32_t written = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(bytes.data(), 32, &written, upper.data(), n, &status);
  if (U_FAILURE(status)) {
    utf8::append_utf8(out, c);
    return;
  }
  out.append(bytes.data(), static_cast<std::size_t>(written));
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
  while (start <= name.size()) {
    std::size_t end = name.find('_', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view piece = name.substr(start, end - start);
    if (!piece.empty()) {
      if (!out.empty()) out += ' ';
      const auto first = utf8::decode(piece, 0);
      append_upper(first.cp, out);
      out += piece.substr(first.size);
    }
    start = end + 1;
  }
  return out;
}

}  // namespace qv::voice_core
