// live_profiles/commands/file_commands.hpp - exporting a profile to a file and importing one.
//
// Without a path both ask the user through the file dialog (a cancel answers null and changes
// nothing). Export seals the stored document with "profile_version" 0 and writes it through a
// temporary file that is renamed over the target; it answers the path. Import reads and opens
// the file, keeps only the games no stored profile uses, clears the id and version and saves it
// as a new profile through the profiles service (limit, document check and game rule apply);
// it answers the new profile's detail.
//
// Lives on: the calling task; file reads and writes on the blocking pool.
// Errors: CommandError "COMMON_VALIDATION_FAILED" with field "path" and rule "read", "size",
// "format" or "write"; the profiles service's errors; "COMMON_INTERNAL".
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

#include <boost/asio/awaitable.hpp>

#include "live_profiles/commands/live_profiles_commands.hpp"
#include "live_profiles/services/live_profiles_state.hpp"
#include "live_profiles/services/profile_file.hpp"

namespace qv::app::live_profiles {

struct ExportArgs {
  std::string profileId;
  std::optional<std::string> path;
};
constexpr auto json_shape(std::type_identity<ExportArgs>) {
  return json::record<ExportArgs>("ExportArgs", json::field("profileId", &ExportArgs::profileId),
                                  json::field("path", &ExportArgs::path));
}

struct ImportArgs {
  std::optional<std::string> path;
};
constexpr auto json_shape(std::type_identity<ImportArgs>) {
  return json::record<ImportArgs>("ImportArgs", json::field("path", &ImportArgs::path));
}

[[nodiscard]] CommandResult<json::OrderedValue> live_profiles_export(ExportArgs args, LiveProfilesState& lp);
[[nodiscard]] CommandResult<json::OrderedValue> live_profiles_import(ImportArgs args, LiveProfilesState& lp);

}  // namespace qv::app::live_profiles
