// qv/i18n/catalog.cpp - building the catalogue from its documents, and the lookups.
#include "qv/i18n/catalog.hpp"

#include <algorithm>
#include <array>

#include "flatten.hpp"
#include "qv/json/node.hpp"
#include "qv/json/strict_reader.hpp"
#include "qv/json/value.hpp"

namespace qv::i18n {
namespace {

constexpr std::array<std::string_view, 1> kOther = {"_other"};
constexpr std::array<std::string_view, 2> kOneOther = {"_one", "_other"};
constexpr std::array<std::string_view, 3> kOneManyOther = {"_one", "_many", "_other"};
constexpr std::array<std::string_view, 4> kEastSlavic = {"_one", "_few", "_many", "_other"};

constexpr std::string_view kWhiteSpace = " \t\n\r\f\v";

std::string document_id(std::string_view lang, std::string_view ns) {
  std::string id(lang);
  id += '/';
  id += ns;
  return id;
}

std::string full_key_of(std::string_view key) {
  if (key.find(':') != std::string_view::npos) return std::string(key);
  return "common:" + std::string(key);
}

// The member `name` of `entry` when it is a string.
const std::string* string_member(const json::Value& entry, const char* name) {
  if (!entry.is_object()) return nullptr;
  const auto it = entry.find(name);
  if (it == entry.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

std::expected<LanguageInfo, Error> read_language(const json::Value& entry) {
  const std::string* family_name = string_member(entry, "plural_family");
  if (family_name == nullptr) return std::unexpected(Error::config("plural_family"));
  const std::string* code = string_member(entry, "code");
  if (code == nullptr) return std::unexpected(Error::config("code"));
  const std::string* native_name = string_member(entry, "native_name");
  if (native_name == nullptr) return std::unexpected(Error::config("native_name"));
  const std::string* intl_locale = string_member(entry, "intl_locale");
  if (intl_locale == nullptr) return std::unexpected(Error::config("intl_locale"));
  const std::optional<PluralFamily> family = plural_family_from_name(*family_name);
  if (!family) return std::unexpected(Error::config("plural_family " + *family_name));
  const std::string* dir = string_member(entry, "dir");
  if (dir == nullptr) return std::unexpected(Error::config("dir"));
  return LanguageInfo{*code, *native_name, *intl_locale, *family, *dir};
}

}  // namespace

std::optional<PluralFamily> plural_family_from_name(std::string_view name) noexcept {
  if (name == "other") return PluralFamily::Other;
  if (name == "one_other") return PluralFamily::OneOther;
  if (name == "one_many_other") return PluralFamily::OneManyOther;
  if (name == "one01_many_other") return PluralFamily::One01ManyOther;
  if (name == "east_slavic") return PluralFamily::EastSlavic;
  return std::nullopt;
}

std::string_view plural_family_name(PluralFamily family) noexcept {
  switch (family) {
    case PluralFamily::Other:
      return "other";
    case PluralFamily::OneOther:
      return "one_other";
    case PluralFamily::OneManyOther:
      return "one_many_other";
    case PluralFamily::One01ManyOther:
      return "one01_many_other";
    case PluralFamily::EastSlavic:
      return "east_slavic";
  }
  return "other";
}

std::span<const std::string_view> plural_suffixes(PluralFamily family) noexcept {
  switch (family) {
    case PluralFamily::Other:
      return kOther;
    case PluralFamily::OneOther:
      return kOneOther;
    case PluralFamily::OneManyOther:
    case PluralFamily::One01ManyOther:
      return kOneManyOther;
    case PluralFamily::EastSlavic:
      return kEastSlavic;
  }
  return kOther;
}

std::expected<Catalog, Error> Catalog::build(std::string_view header, std::span<const DocumentSource> documents) {
  std::expected<json::Value, json::ReadError> parsed = json::read_text<json::Value>(header);
  if (!parsed) return std::unexpected(Error::config(parsed.error().message));
  const std::string* fallback = string_member(*parsed, "fallback");
  if (fallback == nullptr) return std::unexpected(Error::config("fallback"));
  const auto languages = parsed->is_object() ? parsed->find("languages") : parsed->end();
  if (languages == parsed->end() || !languages->is_array()) return std::unexpected(Error::config("languages"));

  Catalog catalog;
  catalog.fallback_ = *fallback;
  for (const json::Value& entry : *languages) {
    std::expected<LanguageInfo, Error> language = read_language(entry);
    if (!language) return std::unexpected(std::move(language.error()));
    catalog.languages_.push_back(std::move(*language));
  }

  for (const DocumentSource& document : documents) {
    std::expected<json::Node, json::ReadError> root = json::parse_nodes(document.text);
    if (!root) {
      return std::unexpected(
          Error::file(std::string(document.lang), std::string(document.ns), std::move(root.error().message)));
    }
    auto texts = catalog.texts_.find(document.lang);
    if (texts == catalog.texts_.end()) texts = catalog.texts_.emplace(std::string(document.lang), TextMap{}).first;
    std::expected<void, std::string> flattened =
        detail::flatten_document(*root, std::string(document.ns) + ":", texts->second);
    if (!flattened) {
      return std::unexpected(Error::file(std::string(document.lang), std::string(document.ns), flattened.error()));
    }
    catalog.documents_.insert_or_assign(document_id(document.lang, document.ns), std::string(document.text));
  }
  return catalog;
}

bool Catalog::is_known_language(std::string_view code) const {
  return std::ranges::any_of(languages_, [&](const LanguageInfo& language) { return language.code == code; });
}

std::vector<std::string> Catalog::language_chain(std::string_view code) const {
  std::vector<std::string> chain;
  chain.emplace_back(is_known_language(code) ? std::string(code) : fallback_);
  if (chain.front() != fallback_) chain.push_back(fallback_);
  return chain;
}

std::optional<std::string_view> Catalog::find(std::string_view lang, std::string_view full_key) const {
  const auto texts = texts_.find(lang);
  if (texts == texts_.end()) return std::nullopt;
  const auto text = texts->second.find(full_key);
  if (text == texts->second.end()) return std::nullopt;
  return std::string_view(text->second);
}

std::string Catalog::translate(std::string_view language, std::string_view key, std::span<const Var> vars) const {
  std::string full_key = full_key_of(key);
  const std::string_view first = is_known_language(language) ? language : std::string_view(fallback_);
  if (const std::optional<std::string_view> text = find(first, full_key)) return interpolate(*text, vars);
  if (first != fallback_) {
    if (const std::optional<std::string_view> text = find(fallback_, full_key)) return interpolate(*text, vars);
  }
  return full_key;
}

std::string Catalog::translate(std::string_view language, std::string_view key, std::initializer_list<Var> vars) const {
  return translate(language, key, std::span<const Var>(vars.begin(), vars.size()));
}

std::optional<std::string> Catalog::catalog_entry(std::string_view lang, std::string_view ns) const {
  const auto document = documents_.find(document_id(lang, ns));
  if (document == documents_.end()) return std::nullopt;
  std::string_view text = document->second;
  const std::size_t first = text.find_first_not_of(kWhiteSpace);
  text = first == std::string_view::npos ? std::string_view{}
                                         : text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
  std::string out = json::to_text(json::Value(std::string(ns)));
  out += ':';
  out += text;
  return out;
}

}  // namespace qv::i18n
