// overlays/tools/assemble_manifest.cpp - joins the built-in package data into one manifest.
//
// Usage: assemble_manifest <builtin folder> <output .cpp> <output manifest.json>
//
// Reads <builtin>/package.json (schema, version, requires, the languages in order and the kind ids
// in catalogue order), <builtin>/kinds/<id>.json for every kind and <builtin>/styles.json. A kind
// file writes its texts by key ({"name": {"es": ..., "en": ...}}); the manifest holds them by
// language ({"es": {"name": ...}}), in the package's language order. The tool refuses a repeated
// key in any object, a kind file whose id differs from its name, and a text or design name that
// lacks a language or carries one the package does not list. Each kind must also carry the texts
// its pages and its settings form look up: "name", "hint", "title" and "empty"; for every control
// field "config.<key>.label", and ".help", ".unit" (when `unit_i18n` is true) and
// ".options.<value>" where the field has them; "actions.<id>" for every action. A "config." or
// "actions." key that no field or action uses is refused too (a renamed field left its texts
// behind), and a plural text (a key ending in "_one", "_few", "_many" or "_other") must come with
// all four forms, the forms the package's languages use. Key order is kept as written.
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kDelimiter = "qvmanifest";

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Parses a JSON file, refusing any object that repeats a key.
Json parse_file(const std::string& path) {
  std::vector<std::set<std::string>> open_objects;
  std::string repeated;
  const Json::parser_callback_t watch = [&](int, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::object_start) open_objects.emplace_back();
    if (event == Json::parse_event_t::object_end && !open_objects.empty()) open_objects.pop_back();
    if (event == Json::parse_event_t::key && !open_objects.empty() &&
        !open_objects.back().insert(parsed.get<std::string>()).second && repeated.empty()) {
      repeated = parsed.get<std::string>();
    }
    return true;
  };
  Json document = Json::parse(read_file(path), watch);
  if (!repeated.empty()) throw std::runtime_error(path + ": repeated key \"" + repeated + "\"");
  return document;
}

// Checks that `texts` (language to text) holds exactly the package's languages.
void check_languages(const Json& texts, const std::vector<std::string>& languages, const std::string& where) {
  if (!texts.is_object()) throw std::runtime_error(where + ": not an object of languages");
  for (const std::string& language : languages) {
    if (!texts.contains(language) || !texts.at(language).is_string()) {
      throw std::runtime_error(where + ": no text in \"" + language + "\"");
    }
  }
  if (texts.size() != languages.size()) throw std::runtime_error(where + ": a language the package does not list");
}

// The text keys a kind's controls and actions need.
std::set<std::string> control_text_keys(const Json& kind, const std::string& name) {
  std::set<std::string> keys;
  const Json& config = kind.at("controls").at("config");
  for (const Json& field : config) {
    if (!field.is_object()) throw std::runtime_error("kind " + name + ": write every control field as an object");
    const std::string prefix = "config." + field.at("key").get<std::string>() + ".";
    keys.insert(prefix + "label");
    if (field.contains("help") && !field.at("help").is_null()) keys.insert(prefix + "help");
    if (field.value("unit_i18n", false)) keys.insert(prefix + "unit");
    for (const Json& option : field.value("options", Json::array())) {
      keys.insert(prefix + "options." + option.at("value").get<std::string>());
    }
  }
  for (const Json& action : kind.value("actions", Json::array())) {
    keys.insert("actions." + action.at("id").get<std::string>());
  }
  return keys;
}

constexpr std::string_view kPluralForms[] = {"_one", "_few", "_many", "_other"};

// The family of a plural key ("votes" for "votes_few"), or empty for a plain key.
std::string plural_family(const std::string& key) {
  for (const std::string_view form : kPluralForms) {
    if (key.size() > form.size() && key.ends_with(form)) return key.substr(0, key.size() - form.size());
  }
  return {};
}

// Refuses a kind whose texts lack a key its pages or settings form look up (see the header).
void check_text_keys(const Json& kind, const Json& by_key, const std::string& name) {
  const auto has = [&](const std::string& key) { return by_key.contains(key); };
  for (const char* key : {"name", "hint", "title", "empty"}) {
    if (!has(key)) throw std::runtime_error("kind " + name + ": no text \"" + key + "\"");
  }
  const std::set<std::string> needed = control_text_keys(kind, name);
  for (const std::string& key : needed) {
    if (!has(key)) throw std::runtime_error("kind " + name + ": no text \"" + key + "\"");
  }
  for (const auto& [key, _] : by_key.items()) {
    if ((key.starts_with("config.") || key.starts_with("actions.")) && !needed.contains(key)) {
      throw std::runtime_error("kind " + name + ": text \"" + key + "\" names no control field or action");
    }
    const std::string family = plural_family(key);
    if (family.empty()) continue;
    for (const std::string_view form : kPluralForms) {
      const std::string form_key = family + std::string(form);
      if (!has(form_key)) {
        throw std::runtime_error("kind " + name + ": plural text \"" + family + "\" has no \"" + form_key + "\"");
      }
    }
  }
}

Json texts_by_language(const Json& by_key, const std::vector<std::string>& languages, const std::string& kind) {
  Json out = Json::object();
  for (const std::string& language : languages) out[language] = Json::object();
  for (const auto& [key, translations] : by_key.items()) {
    check_languages(translations, languages, "kind " + kind + ", text " + key);
    for (const std::string& language : languages) out[language][key] = translations.at(language);
  }
  return out;
}

Json assemble(const std::string& folder) {
  const Json package = parse_file(folder + "/package.json");
  const auto languages = package.at("languages").get<std::vector<std::string>>();

  Json kinds = Json::array();
  for (const Json& id : package.at("kinds")) {
    const std::string name = id.get<std::string>();
    Json kind = parse_file(folder + "/kinds/" + name + ".json");
    if (kind.at("id") != name) throw std::runtime_error("kinds/" + name + ".json holds another id");
    const Json& by_key = kind.contains("texts") ? kind.at("texts") : Json::object();
    check_text_keys(kind, by_key, name);
    kind["texts"] = texts_by_language(by_key, languages, name);
    kinds.push_back(std::move(kind));
  }

  Json styles = parse_file(folder + "/styles.json");
  for (const Json& style : styles) {
    const std::string where = "design " + style.at("id").get<std::string>();
    check_languages(style.at("name"), languages, where + ", name");
    check_languages(style.at("description"), languages, where + ", description");
  }

  Json manifest = Json::object();
  manifest["schema"] = package.at("schema");
  manifest["version"] = package.at("version");
  manifest["requires"] = package.at("requires");
  manifest["kinds"] = std::move(kinds);
  manifest["styles"] = std::move(styles);
  return manifest;
}

std::string source_file(const std::string& text) {
  if (text.find(std::string(")") + kDelimiter + "\"") != std::string::npos) {
    throw std::runtime_error("the manifest text holds the raw string delimiter");
  }
  std::ostringstream out;
  out << "// Generated by app/overlays/tools/assemble_manifest.cpp from app/overlays/builtin; do not edit.\n"
      << "#include \"overlays/builtin_package.hpp\"\n\n"
      << "namespace qv::app::overlays {\n\n"
      << "std::string_view embedded_manifest_text() noexcept {\n"
      << "  return R\"" << kDelimiter << "(" << text << ")" << kDelimiter << "\";\n"
      << "}\n\n"
      << "}  // namespace qv::app::overlays\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: assemble_manifest <builtin folder> <output .cpp> <output manifest.json>\n");
    return 2;
  }
  try {
    const std::string text = assemble(argv[1]).dump(-1, ' ', false);
    write_file(argv[2], source_file(text));
    write_file(argv[3], text + "\n");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "assemble_manifest: %s\n", error.what());
    return 1;
  }
  return 0;
}
