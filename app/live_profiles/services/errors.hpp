// live_profiles/services/errors.hpp - the command errors of the live-profile services.
//
// Each is built from its code, so its translation key is "errors:" and the code. Store failures
// become "COMMON_INTERNAL" after the "ipc.internal_error" log line (platform/errors/conversions.hpp).
//
// Lives on: any thread (pure functions).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/command_error.hpp"
#include "platform/errors/platform_error.hpp"
#include "qv/live_actions/issue.hpp"

namespace qv::app::live_profiles {

// "LIVE_PROFILE_NOT_FOUND" with the id as reason.
[[nodiscard]] platform::CommandError profile_not_found(std::string profile_id);
[[nodiscard]] platform::CommandError profile_limit();
// "LIVE_PROFILE_GAME_TAKEN" with the game id as reason.
[[nodiscard]] platform::CommandError game_taken(std::string game_id);
// "LIVE_PROFILE_INVALID": one field per issue, in order; the param is the params' compact JSON.
[[nodiscard]] platform::CommandError invalid_profile_error(const std::vector<live_actions::Issue>& issues);
// "COMMON_VALIDATION_FAILED" with one field.
[[nodiscard]] platform::CommandError settings_field_error(std::string field, std::string rule, std::string param);
[[nodiscard]] platform::CommandError internal_error(platform::PlatformError error);

}  // namespace qv::app::live_profiles
