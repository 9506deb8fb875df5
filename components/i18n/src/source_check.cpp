// qv/i18n/source_check.cpp - reading, checking and packing the catalogue's source documents.
#include "source_check.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>

#include "qv/json/node.hpp"
#include "qv/json/value.hpp"

namespace qv::i18n::sources {
namespace {

constexpr std::string_view kHeaderFile = "catalog.json";
constexpr std::string_view kDelimiter = "qvi18n";
constexpr std::array<std::string_view, 6> kPluralSuffixes = {"_zero", "_one", "_two", "_few", "_many", "_other"};

struct LanguageFacts {
  std::string code;
  std::vector<std::string> suffixes;  // of its plural family
};

struct HeaderFacts {
  std::string source;
  std::vector<LanguageFacts> languages;
  std::vector<std::string> namespaces;  // the "agent" bundle
};

// Base key -> counted (true) or plain text (false), for one language and namespace.
using BaseKeys = std::map<std::string, bool>;

// Language codes and namespace names become folder names and C++ string literals.
bool is_plain_name(std::string_view name) {
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

std::optional<std::vector<std::string>> family_suffixes(std::string_view family) {
  if (family == "other") return std::vector<std::string>{"_other"};
  if (family == "one_other") return std::vector<std::string>{"_one", "_other"};
  if (family == "one_many_other" || family == "one01_many_other") {
    return std::vector<std::string>{"_one", "_many", "_other"};
  }
  if (family == "east_slavic") return std::vector<std::string>{"_one", "_few", "_many", "_other"};
  return std::nullopt;
}

const json::Node* member(const json::Node& object, std::string_view key) {
  if (object.kind != json::Kind::Object) return nullptr;
  for (std::size_t i = 0; i < object.keys.size(); ++i) {
    if (object.keys[i] == key) return &object.items[i];
  }
  return nullptr;
}

void check_repeated_keys(const json::Node& object, std::string_view where, std::vector<std::string>& problems) {
  std::set<std::string_view> seen;
  for (const std::string& key : object.keys) {
    if (!seen.insert(key).second) problems.push_back(std::string(where) + ": key `" + key + "` is written twice");
  }
}

std::optional<std::vector<std::string>> text_list(const json::Node* node) {
  if (node == nullptr || node->kind != json::Kind::Array) return std::nullopt;
  std::vector<std::string> out;
  for (const json::Node& item : node->items) {
    if (item.kind != json::Kind::String) return std::nullopt;
    out.push_back(item.text);
  }
  return out;
}

void read_languages(const json::Node& header, HeaderFacts& facts, std::vector<std::string>& problems) {
  const json::Node* languages = member(header, "languages");
  if (languages == nullptr || languages->kind != json::Kind::Array || languages->items.empty()) {
    problems.emplace_back("catalog.json: `languages` must be a non-empty array");
    return;
  }
  std::set<std::string> codes;
  for (std::size_t i = 0; i < languages->items.size(); ++i) {
    const json::Node& entry = languages->items[i];
    const std::string where = "catalog.json: languages[" + std::to_string(i) + "]";
    bool complete = entry.kind == json::Kind::Object;
    for (const char* key : {"code", "native_name", "intl_locale", "plural_family", "dir"}) {
      const json::Node* value = member(entry, key);
      if (value == nullptr || value->kind != json::Kind::String || value->text.empty()) {
        problems.push_back(where + ": `" + key + "` must be a non-empty string");
        complete = false;
      }
    }
    if (!complete) continue;
    const std::string& code = member(entry, "code")->text;
    if (!is_plain_name(code)) {
      problems.push_back(where + ": code `" + code + "` may hold only a-z, 0-9, \"_\" and \"-\"");
      continue;
    }
    std::optional<std::vector<std::string>> suffixes = family_suffixes(member(entry, "plural_family")->text);
    if (!suffixes) {
      problems.push_back(where + ": unknown plural_family `" + member(entry, "plural_family")->text + "`");
      continue;
    }
    if (!codes.insert(code).second) {
      problems.push_back(where + ": language `" + code + "` is listed twice");
      continue;
    }
    facts.languages.push_back({code, std::move(*suffixes)});
  }
}

void read_namespaces(const json::Node& header, HeaderFacts& facts, std::vector<std::string>& problems) {
  std::optional<std::vector<std::string>> all = text_list(member(header, "namespaces"));
  if (!all) problems.emplace_back("catalog.json: `namespaces` must be an array of strings");
  const json::Node* bundles = member(header, "bundles");
  if (bundles == nullptr || bundles->kind != json::Kind::Object) {
    problems.emplace_back("catalog.json: `bundles` must be an object");
    return;
  }
  for (std::size_t i = 0; i < bundles->keys.size(); ++i) {
    if (!text_list(&bundles->items[i])) {
      problems.push_back("catalog.json: bundle `" + bundles->keys[i] + "` must be an array of strings");
    }
  }
  std::optional<std::vector<std::string>> agent = text_list(member(*bundles, "agent"));
  if (!agent || agent->empty()) {
    problems.emplace_back("catalog.json: the `agent` bundle must list the embedded namespaces");
    return;
  }
  std::set<std::string> seen;
  for (const std::string& ns : *agent) {
    if (!is_plain_name(ns))
      problems.push_back("catalog.json: namespace `" + ns + "` may hold only a-z, 0-9, \"_\" and \"-\"");
    if (!seen.insert(ns).second) problems.push_back("catalog.json: namespace `" + ns + "` is bundled twice");
    if (all && std::ranges::find(*all, ns) == all->end()) {
      problems.push_back("catalog.json: bundled namespace `" + ns + "` is missing from `namespaces`");
    }
  }
  facts.namespaces = std::move(*agent);
}

void require_language(const json::Node& header, const char* key, const HeaderFacts& facts, std::string* out,
                      std::vector<std::string>& problems) {
  const json::Node* value = member(header, key);
  if (value == nullptr || value->kind != json::Kind::String) {
    problems.push_back(std::string("catalog.json: `") + key + "` must be a string");
    return;
  }
  const bool known =
      std::ranges::any_of(facts.languages, [&](const LanguageFacts& language) { return language.code == value->text; });
  if (!known) problems.push_back(std::string("catalog.json: `") + key + "` names no listed language");
  if (out != nullptr) *out = value->text;
}

std::expected<HeaderFacts, std::vector<std::string>> read_header(std::string_view text) {
  std::expected<json::Node, json::ReadError> header = json::parse_nodes(text);
  if (!header) return std::unexpected(std::vector<std::string>{"catalog.json: " + header.error().message});
  if (header->kind != json::Kind::Object) {
    return std::unexpected(std::vector<std::string>{"catalog.json: the header must be an object"});
  }
  std::vector<std::string> problems;
  check_repeated_keys(*header, "catalog.json", problems);
  const json::Node* version = member(*header, "version");
  if (version == nullptr || (version->kind != json::Kind::Integer && version->kind != json::Kind::Unsigned)) {
    problems.emplace_back("catalog.json: `version` must be an integer");
  }
  HeaderFacts facts;
  read_languages(*header, facts, problems);
  require_language(*header, "source", facts, &facts.source, problems);
  require_language(*header, "fallback", facts, nullptr, problems);
  read_namespaces(*header, facts, problems);
  if (!problems.empty()) return std::unexpected(std::move(problems));
  return facts;
}

std::string_view plural_suffix_of(std::string_view name) {
  for (std::string_view suffix : kPluralSuffixes) {
    if (name.size() > suffix.size() && name.ends_with(suffix)) return suffix;
  }
  return {};
}

std::string joined(const std::set<std::string>& items) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += ", ";
    out += item;
  }
  return out;
}

// Checks one object of a document and records its base keys.
void check_object(const json::Node& object, const std::string& prefix, const LanguageFacts& language,
                  std::string_view where, BaseKeys& bases, std::vector<std::string>& problems) {
  check_repeated_keys(object, std::string(where) + ": " + (prefix.empty() ? "(root)" : prefix), problems);
  const std::string dot = prefix.empty() ? "" : prefix + ".";
  std::map<std::string, std::set<std::string>> counted;  // base name -> its suffixes
  std::set<std::string> plain;
  for (std::size_t i = 0; i < object.items.size(); ++i) {
    const std::string& name = object.keys[i];
    const json::Node& value = object.items[i];
    if (value.kind == json::Kind::Object) {
      check_object(value, dot + name, language, where, bases, problems);
      continue;
    }
    if (value.kind != json::Kind::String) {
      problems.push_back(std::string(where) + ": " + dot + name + ": only strings and objects are allowed");
      continue;
    }
    const std::string_view suffix = plural_suffix_of(name);
    if (suffix.empty()) {
      plain.insert(name);
      bases.emplace(dot + name, false);
      continue;
    }
    counted[name.substr(0, name.size() - suffix.size())].insert(std::string(suffix));
  }
  const std::set<std::string> required(language.suffixes.begin(), language.suffixes.end());
  for (const auto& [base, suffixes] : counted) {
    if (suffixes != required) {
      problems.push_back(std::string(where) + ": " + dot + base + ": plural forms {" + joined(suffixes) +
                         "} but the language needs {" + joined(required) + "}");
    }
    if (plain.contains(base)) {
      problems.push_back(std::string(where) + ": " + dot + base + " is both a plain and a counted text");
    }
    bases.insert_or_assign(dot + base, true);
  }
}

void compare_keys(const BaseKeys& source, const BaseKeys& other, std::string_view where,
                  std::vector<std::string>& problems) {
  for (const auto& [key, is_counted] : source) {
    const auto found = other.find(key);
    if (found == other.end()) {
      problems.push_back(std::string(where) + ": missing key " + key);
    } else if (found->second != is_counted) {
      problems.push_back(std::string(where) + ": " + key + (is_counted ? " must be counted" : " must not be counted"));
    }
  }
  for (const auto& [key, is_counted] : other) {
    if (!source.contains(key))
      problems.push_back(std::string(where) + ": key " + key + " is not in the source language");
  }
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

json::OrderedValue to_ordered(const json::Node& node) {
  switch (node.kind) {
    case json::Kind::Null:
    case json::Kind::Bytes:
      return nullptr;
    case json::Kind::Boolean:
      return node.boolean;
    case json::Kind::Integer:
      return node.integer;
    case json::Kind::Unsigned:
      return node.unsigned_integer;
    case json::Kind::Float:
      return node.floating;
    case json::Kind::String:
      return node.text;
    case json::Kind::Array: {
      json::OrderedValue out = json::OrderedValue::array();
      for (const json::Node& item : node.items) out.push_back(to_ordered(item));
      return out;
    }
    case json::Kind::Object: {
      json::OrderedValue out = json::OrderedValue::object();
      for (std::size_t i = 0; i < node.items.size(); ++i) out[node.keys[i]] = to_ordered(node.items[i]);
      return out;
    }
  }
  return nullptr;
}

std::expected<std::string, std::string> compact(std::string_view text, std::string_view where) {
  std::expected<json::Node, json::ReadError> node = json::parse_nodes(text);
  if (!node) return std::unexpected(std::string(where) + ": " + node.error().message);
  std::string out = json::to_text(to_ordered(*node));
  // Built by appending: GCC 12 at -O3 misreads `"literal" + std::string` as an overlapping copy.
  std::string closing(")");
  closing.append(kDelimiter).append("\"");
  if (out.find(closing) != std::string::npos) {
    return std::unexpected(std::string(where) + ": the text holds the raw string delimiter");
  }
  return out;
}

// A view of a raw literal with its length written out: constructed from the literal alone, the
// view would count the bytes in constant evaluation, which clang gives up on for large documents.
std::string view_literal(std::string_view text) {
  std::string literal("std::string_view(R\"");
  literal.append(kDelimiter).append("(").append(text).append(")").append(kDelimiter).append("\", ");
  literal.append(std::to_string(text.size())).append(")");
  return literal;
}

}  // namespace

std::expected<Sources, std::vector<std::string>> load_sources(const std::filesystem::path& folder) {
  std::optional<std::string> header = read_file(folder / kHeaderFile);
  if (!header) return std::unexpected(std::vector<std::string>{"cannot read " + (folder / kHeaderFile).string()});
  std::expected<HeaderFacts, std::vector<std::string>> facts = read_header(*header);
  if (!facts) return std::unexpected(std::move(facts.error()));
  Sources sources{std::move(*header), {}};
  std::vector<std::string> problems;
  for (const LanguageFacts& language : facts->languages) {
    for (const std::string& ns : facts->namespaces) {
      const std::filesystem::path path = folder / language.code / (ns + ".json");
      std::optional<std::string> text = read_file(path);
      if (!text) {
        problems.push_back("cannot read " + path.string());
        continue;
      }
      sources.documents.push_back({language.code, ns, std::move(*text)});
    }
  }
  if (!problems.empty()) return std::unexpected(std::move(problems));
  return sources;
}

std::vector<std::string> stray_files(const std::filesystem::path& folder, const Sources& sources) {
  std::set<std::string> languages;
  std::set<std::string> documents;
  for (const SourceDocument& document : sources.documents) {
    languages.insert(document.lang);
    documents.insert(document.lang + "/" + document.ns + ".json");
  }
  std::vector<std::string> problems;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory()) {
      if (!languages.contains(name)) problems.push_back(name + "/: no language of the header");
      continue;
    }
    if (name != kHeaderFile && entry.path().extension() == ".json")
      problems.push_back(name + ": not part of the catalogue");
  }
  for (const std::string& lang : languages) {
    for (const auto& entry : std::filesystem::directory_iterator(folder / lang, error)) {
      const std::string name = lang + "/" + entry.path().filename().string();
      if (!documents.contains(name)) problems.push_back(name + ": no namespace of the agent bundle");
    }
  }
  std::ranges::sort(problems);
  return problems;
}

std::vector<std::string> check_sources(const Sources& sources) {
  std::expected<HeaderFacts, std::vector<std::string>> facts = read_header(sources.header);
  if (!facts) return std::move(facts.error());
  std::vector<std::string> problems;
  std::map<std::string, std::map<std::string, BaseKeys>> keys;  // ns -> lang -> base keys
  for (const SourceDocument& document : sources.documents) {
    const auto language = std::ranges::find(facts->languages, document.lang, &LanguageFacts::code);
    const std::string where = document.lang + "/" + document.ns + ".json";
    if (language == facts->languages.end()) {
      problems.push_back(where + ": no language of the header");
      continue;
    }
    std::expected<json::Node, json::ReadError> root = json::parse_nodes(document.text);
    if (!root) {
      problems.push_back(where + ": " + root.error().message);
      continue;
    }
    if (root->kind != json::Kind::Object) {
      problems.push_back(where + ": the document must be an object");
      continue;
    }
    check_object(*root, "", *language, where, keys[document.ns][document.lang], problems);
  }
  for (const auto& [ns, by_language] : keys) {
    const auto source = by_language.find(facts->source);
    if (source == by_language.end()) {
      problems.push_back(ns + ": no document in the source language " + facts->source);
      continue;
    }
    for (const auto& [lang, bases] : by_language) {
      if (lang != facts->source) compare_keys(source->second, bases, lang + "/" + ns + ".json", problems);
    }
  }
  return problems;
}

std::expected<std::string, std::string> generate_source(const Sources& sources) {
  std::expected<std::string, std::string> header = compact(sources.header, "catalog.json");
  if (!header) return std::unexpected(header.error());
  std::ostringstream out;
  out << "// Generated by components/i18n/tools/build_catalog.cpp from components/i18n/locales; do not edit.\n"
      << "#include \"embedded_data.hpp\"\n\n"
      << "namespace qv::i18n::detail {\n"
      << "namespace {\n\n"
      << "constexpr std::string_view kHeader = " << view_literal(*header) << ";\n\n"
      << "constexpr DocumentSource kDocuments[] = {\n";
  for (const SourceDocument& document : sources.documents) {
    std::expected<std::string, std::string> text = compact(document.text, document.lang + "/" + document.ns + ".json");
    if (!text) return std::unexpected(text.error());
    out << "    {\"" << document.lang << "\", \"" << document.ns << "\", " << view_literal(*text) << "},\n";
  }
  out << "};\n\n"
      << "}  // namespace\n\n"
      << "std::string_view embedded_header_text() noexcept { return kHeader; }\n\n"
      << "std::span<const DocumentSource> embedded_document_table() noexcept { return kDocuments; }\n\n"
      << "}  // namespace qv::i18n::detail\n";
  return out.str();
}

}  // namespace qv::i18n::sources
