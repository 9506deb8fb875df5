// shell/commands/app_info.hpp - the command `app_info`.
//
// No arguments; answers {"version", "api_base_url", "data_dir", "logs_dir"} in that order, the
// folders being the application folder joined with "data" and "logs" with the user's folders
// replaced (the home folder becomes "~"). Never fails.
//
// Lives on: any thread.
#pragma once

#include <expected>
#include <string>
#include <type_traits>

#include "platform/errors/command_error.hpp"
#include "qv/json/shape.hpp"
#include "shell/app_facts.hpp"

namespace qv::app::shell {

struct AppInfo {
  std::string version;
  std::string api_base_url;
  std::string data_dir;
  std::string logs_dir;

  friend bool operator==(const AppInfo&, const AppInfo&) = default;
};

constexpr auto json_shape(std::type_identity<AppInfo>) {
  return json::record<AppInfo>(
      "AppInfo", json::field("version", &AppInfo::version), json::field("api_base_url", &AppInfo::api_base_url),
      json::field("data_dir", &AppInfo::data_dir), json::field("logs_dir", &AppInfo::logs_dir));
}

[[nodiscard]] std::expected<AppInfo, platform::CommandError> app_info(const AppFacts& facts);

}  // namespace qv::app::shell
