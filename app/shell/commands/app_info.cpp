// shell/commands/app_info.cpp - version, API base URL and the redacted folders.
#include "shell/commands/app_info.hpp"

#include "qv/log/path_redaction.hpp"

namespace qv::app::shell {

std::expected<AppInfo, platform::CommandError> app_info(const AppFacts& facts) {
  return AppInfo{facts.version, facts.api_base_url, log::to_redacted_string(facts.app_dir / "data"),
                 log::to_redacted_string(facts.app_dir / "logs")};
}

}  // namespace qv::app::shell
