// qv/voice_core/lang.cpp - language codes, names and tag parsing.
#include "qv/voice_core/lang.hpp"

#include "qv/text/unicode.hpp"

namespace qv::voice_core {
namespace {

// Maps languages to codes and native names and back. Both tables are indexed through lang_index(),
// so their rows must keep the same order; the parsers search kAllLangs through lang_code().
constexpr std::array<std::string_view, kLangCount> kLangCodes = {"es", "en", "pt", "fr", "de", "it", "nl"};
constexpr std::array<std::string_view, kLangCount> kNativeNames = {
    "Español", "English", "Português", "Français", "Deutsch", "Italiano", "Nederlands"};

constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string_view lang_code(Lang lang) { return kLangCodes[lang_index(lang)]; }

std::string_view lang_native_name(Lang lang) { return kNativeNames[lang_index(lang)]; }

std::optional<Lang> parse_lang(std::string_view tag) {
  std::string_view head = text::trim(tag);
  const std::size_t cut = head.find_first_of("-_");
  if (cut != std::string_view::npos) head = head.substr(0, cut);
  // Only the part before the first "-" or "_" counts: "pt-BR" and "PT_br" give "pt", while "eng"
  // is refused for its length.
  if (head.size() != 2) return std::nullopt;
  for (Lang lang : kAllLangs) {
    const std::string_view code = lang_code(lang);
    if (ascii_lower(head[0]) == code[0] && ascii_lower(head[1]) == code[1]) return lang;
  }
  return std::nullopt;
}

// Strict counterpart of parse_lang: "EN" or "en-US" finds nothing.
std::optional<Lang> lang_from_code(std::string_view code) {
  for (Lang lang : kAllLangs) {
    if (lang_code(lang) == code) return lang;
  }
  return std::nullopt;
}

}  // namespace qv::voice_core
