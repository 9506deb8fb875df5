// qv/voice_runtime/voices/clone_info.cpp - reading, writing and checking "clone.json".
#include "qv/voice_runtime/voices/clone_info.hpp"

#include "qv/json/strict_reader.hpp"
#include "qv/json/writer.hpp"
#include "qv/voice_core/voice_profile.hpp"
#include "qv/voice_runtime/json_file.hpp"

#include <utility>

#include <fmt/format.h>

namespace qv::voice_runtime {
namespace {

using voice_core::Lang;
using voice_core::Quality;

// `states` arrives as text keys: a repeated language or quality keeps the later entry.
std::expected<CloneStates, json::ReadError> read_states(json::NodeView view) {
  // The node is first taken as a generic value and then as a map with text keys, so that this
  // function can turn each key into its enum and choose the error for a bad one.
  auto raw = json::read_node<json::Value>(view);
  if (!raw) return std::unexpected(raw.error());
  auto outer = json::read_value<std::map<std::string, json::Value>>(*raw);
  if (!outer) return std::unexpected(outer.error());
  CloneStates states;
  for (const auto& [code, inner_value] : *outer) {
    const auto lang = voice_core::lang_from_code(code);
    // One unknown code rejects the whole record; entries already collected are dropped with the
    // local map.
    if (!lang) return std::unexpected(json::ReadError{"unknown language `" + code + "`"});
    auto inner = json::read_value<std::map<std::string, std::string>>(inner_value);
    if (!inner) return std::unexpected(inner.error());
    for (const auto& [quality_text, file] : *inner) {
      // Wrapping the key as a JSON string lets the Quality reader judge it, so key names need no
      // second list here.
      auto quality = json::read_value<Quality>(json::Value(quality_text));
      if (!quality) return std::unexpected(quality.error());
      // The language entry is created only when it has a file, so a language with an empty object
      // leaves no trace in the result.
      states[*lang][*quality] = file;
    }
  }
  return states;
}

// Mirror of read_states: enum keys go back to the names that the reader accepts, so both must
// change together.
json::OrderedValue write_states(const CloneStates& states) {
  json::OrderedValue out = json::OrderedValue::object();
  for (const auto& [lang, files] : states) {
    json::OrderedValue inner = json::OrderedValue::object();
    for (const auto& [quality, file] : files) inner[std::string(voice_core::quality_name(quality))] = file;
    out[std::string(voice_core::lang_code(lang))] = std::move(inner);
  }
  return out;
}

}  // namespace

// Here rather than in the header: only this file reads and writes the record.
constexpr auto json_shape(std::type_identity<CloneInfo>) {
  using json::field;
  using json::kDefault;
  using C = CloneInfo;
  // `states` spells out its Field type because it needs the custom reader; the others use the
  // reader of their member type.
  return json::record<C>(
      "CloneInfo", field("schema", &C::schema, kDefault), field("base_quality", &C::base_quality),
      json::Field<C, CloneStates, decltype(&read_states)>{"states", &C::states, kDefault, &read_states},
      field("takes", &C::takes, kDefault), field("chosen", &C::chosen, kDefault), field("ab", &C::ab),
      field("report", &C::report));
}

std::expected<CloneInfo, json::ReadError> parse_clone_info(std::string_view text) {
  return json::read_text<CloneInfo>(text);
}

std::string clone_info_text(const CloneInfo& info) {
  json::OrderedValue out = json::OrderedValue::object();
  out["schema"] = info.schema;
  // An unset quality is written as an explicit null, so the key is present in each file.
  out["base_quality"] = info.base_quality ? json::write(*info.base_quality) : json::OrderedValue(nullptr);
  out["states"] = write_states(info.states);
  out["takes"] = json::write(info.takes);
  out["chosen"] = info.chosen;
  out["ab"] = json::write(info.ab);
  out["report"] = json::write(info.report);
  return pretty_json(out);
}

// Three outcomes: an error when reading, parsing or checking fails, an empty optional when there
// is no file, and otherwise a record whose names and chosen index have passed
// check_clone_file_names.
std::expected<std::optional<CloneInfo>, voice_core::VoiceError> read_clone_info(const std::filesystem::path& folder) {
  const auto path = folder / "clone.json";
  auto bytes = read_file_if_exists(path);
  if (!bytes) return std::unexpected(bytes.error());
  // A folder without the file is a normal case, not an error.
  if (!*bytes) return std::nullopt;
  auto info = parse_clone_info(**bytes);
  if (!info) {
    return std::unexpected(
        voice_core::VoiceError(voice_core::Code::Io, fmt::format("{}: {}", path.string(), info.error().message)));
  }
  if (auto names = check_clone_file_names(*info); !names) return std::unexpected(names.error());
  return *info;
}

// Gathers names from the states, the takes and the comparison pair without removing duplicates. A
// new member that names a file must be added here, or check_clone_file_names will not see it.
std::vector<std::string> clone_file_names(const CloneInfo& info) {
  std::vector<std::string> names;
  for (const auto& [lang, files] : info.states) {
    for (const auto& [quality, file] : files) names.push_back(file);
  }
  for (const auto& take : info.takes) {
    names.push_back(take.file);
    if (take.clone_file) names.push_back(*take.clone_file);
  }
  if (info.ab) {
    names.push_back(info.ab->original);
    names.push_back(info.ab->clone);
  }
  return names;
}

std::expected<void, voice_core::VoiceError> check_clone_file_names(const CloneInfo& info) {
  const auto bad = std::unexpected(voice_core::VoiceError(voice_core::Code::InvalidInput, "clone.json inválido"));
  for (const auto& name : clone_file_names(info)) {
    // Names must be plain names within the folder: `a.wav` can pass, while `x/a.wav` and `x\a.wav`
    // are refused for their separators.
    if (!voice_core::is_safe_relative_path(name) || name.find_first_of("/\\") != std::string::npos) return bad;
  }
  // With three takes, chosen may be 0 to 2. Without takes there is nothing to index, so chosen is
  // not examined.
  if (!info.takes.empty() && info.chosen >= info.takes.size()) return bad;
  return {};
}

}  // namespace qv::voice_runtime
