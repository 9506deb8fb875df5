// qv/i18n/catalog.hpp - the translation catalogue: languages, texts by full key, documents.
//
// The catalogue is built from one header document and one JSON document per language and
// namespace. A text's full key is the namespace, ":", and the member names on its path joined by
// "." ("common:app.version"). A counted text has one key per plural category of its language
// ("games:list.card.actions_one", "..._other"); the back end formats no counts and never picks one.
// Lookups follow a language chain: the language itself when the catalogue knows it, then the
// fallback language ("es"); a text missing in both comes back as its full key.
//
//   auto catalog = qv::i18n::Catalog::build(header, documents);
//   catalog->translate("en", "agent:tray.quit");                          // "Quit"
//   catalog->translate("ja", "common:app.version", {{"version", "1.2"}});  // fallback text, filled
//
// Lives on: any thread once built (immutable).
// Errors: qv::i18n::Error from `build`: Config (header), File (a document).
#pragma once

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qv/i18n/error.hpp"
#include "qv/i18n/interpolate.hpp"

namespace qv::i18n {

// How a language forms plurals, and so which category keys its counted texts carry.
// Values are only ever appended.
enum class PluralFamily : std::uint8_t {
  Other,           // "other": "_other" (ja, zh)
  OneOther,        // "one_other": "_one", "_other" (en, de)
  OneManyOther,    // "one_many_other": "_one", "_many", "_other" (es, it, ca)
  One01ManyOther,  // "one01_many_other": "_one", "_many", "_other" (pt, fr)
  EastSlavic,      // "east_slavic": "_one", "_few", "_many", "_other" (ru)
};

// "other", "one_other", ...; nullopt for any other text.
[[nodiscard]] std::optional<PluralFamily> plural_family_from_name(std::string_view name) noexcept;
[[nodiscard]] std::string_view plural_family_name(PluralFamily family) noexcept;
// The key suffixes of the family's categories, in the order above ("_one", "_many", "_other").
[[nodiscard]] std::span<const std::string_view> plural_suffixes(PluralFamily family) noexcept;

struct LanguageInfo {
  std::string code;         // "es"
  std::string native_name;  // "Español"
  std::string intl_locale;  // "pt-BR"
  PluralFamily plural_family = PluralFamily::Other;
  std::string dir;  // "ltr"

  friend bool operator==(const LanguageInfo&, const LanguageInfo&) = default;
};

// One embedded document as the data file lists it.
struct DocumentSource {
  std::string_view lang;
  std::string_view ns;
  std::string_view text;
};

class Catalog {
 public:
  // Reads the header's `fallback` and `languages`, then flattens every document in order into its
  // language's texts (a key given twice for one language keeps the later text). The header's
  // language list and the documents' languages are not compared.
  [[nodiscard]] static std::expected<Catalog, Error> build(std::string_view header,
                                                           std::span<const DocumentSource> documents);

  [[nodiscard]] const std::string& fallback() const { return fallback_; }
  [[nodiscard]] std::span<const LanguageInfo> languages() const { return languages_; }

  // True when `code` is the code of one of the header's languages (exact match).
  [[nodiscard]] bool is_known_language(std::string_view code) const;
  // The languages a lookup in `code` tries: `code` (or the fallback when `code` is unknown),
  // then the fallback unless it is already first.
  [[nodiscard]] std::vector<std::string> language_chain(std::string_view code) const;

  // The text of `full_key` in exactly that language, if it has one.
  [[nodiscard]] std::optional<std::string_view> find(std::string_view lang, std::string_view full_key) const;

  // The text of `key` in `language` along the chain, with its placeholders filled; a key without
  // ":" is a key of "common". A missing text yields the full key. Never fails.
  [[nodiscard]] std::string translate(std::string_view language, std::string_view key,
                                      std::span<const Var> vars = {}) const;
  [[nodiscard]] std::string translate(std::string_view language, std::string_view key,
                                      std::initializer_list<Var> vars) const;

  // `"<ns>":<document>` (the document's JSON text trimmed), a member of a JSON object keyed by
  // namespace; nullopt when the language has no such document.
  [[nodiscard]] std::optional<std::string> catalog_entry(std::string_view lang, std::string_view ns) const;

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
  };
  using TextMap = std::unordered_map<std::string, std::string, Hash, std::equal_to<>>;

  std::string fallback_;
  std::vector<LanguageInfo> languages_;
  std::unordered_map<std::string, TextMap, Hash, std::equal_to<>> texts_;
  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> documents_;  // "<lang>/<ns>"
};

}  // namespace qv::i18n
