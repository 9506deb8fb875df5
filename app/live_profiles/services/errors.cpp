// live_profiles/services/errors.cpp - building the live-profile command errors.
#include "live_profiles/services/errors.hpp"

#include <utility>

#include "platform/errors/conversions.hpp"

namespace qv::app::live_profiles {

using platform::CommandError;

platform::CommandError profile_not_found(std::string profile_id) {
  CommandError error = CommandError::from_code("LIVE_PROFILE_NOT_FOUND");
  error.reason = std::move(profile_id);
  return error;
}

platform::CommandError profile_limit() { return CommandError::from_code("LIVE_PROFILE_LIMIT"); }

platform::CommandError game_taken(std::string game_id) {
  CommandError error = CommandError::from_code("LIVE_PROFILE_GAME_TAKEN");
  error.reason = std::move(game_id);
  return error;
}

platform::CommandError invalid_profile_error(const std::vector<live_actions::Issue>& issues) {
  std::vector<platform::FieldError> fields;
  fields.reserve(issues.size());
  for (const auto& issue : issues) {
    fields.push_back(platform::FieldError{issue.path, std::string(issue.code), json::to_text(issue.params)});
  }
  return CommandError::with_fields(CommandError::from_code("LIVE_PROFILE_INVALID"), std::move(fields));
}

platform::CommandError settings_field_error(std::string field, std::string rule, std::string param) {
  return CommandError::with_fields(CommandError::from_code("COMMON_VALIDATION_FAILED"),
                                   {platform::FieldError{std::move(field), std::move(rule), std::move(param)}});
}

platform::CommandError internal_error(platform::PlatformError error) {
  return platform::command_error_from_platform(std::move(error));
}

}  // namespace qv::app::live_profiles
