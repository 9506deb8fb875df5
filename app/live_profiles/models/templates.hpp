// live_profiles/models/templates.hpp - new unsaved profiles to start from, in the UI's language.
//
// Three kinds: "blank" (no rules), "thanks_voice" (every gift thanked aloud once per gift event)
// and "rose_key" (each rose presses "a", keyboard input on). Names and texts are Spanish for an
// empty language or "es", Portuguese for "pt", English otherwise (the part before "-" or "_",
// lower-cased, decides). A given name is used trimmed unless it is blank. Every rule gets a fresh
// UUID v7 id; nothing is stored.
//
// Lives on: any thread (pure functions but for the rule ids).
// Errors: CommandError "COMMON_VALIDATION_FAILED" (field "kind", rule "enum") for another kind.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/errors/command_error.hpp"
#include "qv/json/shape.hpp"
#include "qv/json/value.hpp"

namespace qv::app::live_profiles {

struct TemplateArgs {
  std::optional<std::string> kind;
  std::optional<std::string> lang;
  std::optional<std::string> name;
};

constexpr auto json_shape(std::type_identity<TemplateArgs>) {
  return json::record<TemplateArgs>("TemplateArgs", json::field("kind", &TemplateArgs::kind),
                                    json::field("lang", &TemplateArgs::lang), json::field("name", &TemplateArgs::name));
}

[[nodiscard]] std::expected<json::OrderedValue, platform::CommandError> build_template(const TemplateArgs& args);

// The seven actions' JSON catalogue.
[[nodiscard]] json::OrderedValue action_catalog_json();

}  // namespace qv::app::live_profiles
