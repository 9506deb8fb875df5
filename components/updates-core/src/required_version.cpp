// qv/updates_core/required_version.cpp - reading the update-required error body.
#include "qv/updates_core/required_version.hpp"

#include "qv/json/parse_value.hpp"

namespace qv::updates_core {

// Walks an error body from `error` through its code to `details.min_supported_version`, returning
// the version once every step has the expected type and the code matches.
std::optional<Version> required_version_from_body(std::string_view body) {
  const auto value = qv::json::parse_value(body);
  if (!value || !value->is_object()) return std::nullopt;
  const auto error = value->find("error");
  if (error == value->end() || !error->is_object()) return std::nullopt;
  const auto code = error->find("code");
  // The type test must precede get_ref, which throws in nlohmann-style JSON values when the type
  // differs.
  if (code == error->end() || !code->is_string() || code->get_ref<const std::string&>() != "AGENT_UPDATE_REQUIRED") {
    return std::nullopt;
  }
  const auto details = error->find("details");
  if (details == error->end() || !details->is_object()) return std::nullopt;
  const auto version = details->find("min_supported_version");
  if (version == details->end() || !version->is_string()) return std::nullopt;
  return parse_version(version->get_ref<const std::string&>());
}

}  // namespace qv::updates_core
