// qv/updates_core/startup_rules.hpp - what a start makes of the remembered versions.
//
// An upgrade is a stored last-run version that parses and is below the running one. The banner of
// a confirmed release comes back when that release was announced or postponed, is newer than the
// running version and was not rejected; it is shown as its three numbers.
//
// Lives on: any thread (pure functions).
#pragma once

#include <optional>
#include <string>

#include "qv/updates_core/update_settings.hpp"
#include "qv/updates_core/version.hpp"

namespace qv::updates_core {

[[nodiscard]] bool is_upgrade(const std::optional<std::string>& last_run_version, const Version& running) noexcept;

[[nodiscard]] std::optional<std::string> banner_to_restore(const UpdateSettings& settings, const Version& running);

// Whether an update file of `file_version` is stale: not newer than the running version.
[[nodiscard]] inline bool update_file_stale(const Version& file_version, const Version& running) noexcept {
  return !(file_version > running);
}

}  // namespace qv::updates_core
