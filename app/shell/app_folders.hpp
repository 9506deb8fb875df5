// shell/app_folders.hpp - where the agent keeps its data and logs, and creating those folders.
//
// The application folder is "Quorvane" under a root folder; it holds "data" (the database, kits)
// and "logs" (the daily log files). On this Linux build the root is the XDG data home
// ($XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share). Folders are created 0700
// (only the user may look inside), whatever the process's mask, and existing ones of this user are
// made 0700 (qv/log/private_folder.hpp).
//
// Lives on: any thread (the environment is read through the lookup given).
// Errors: a text: "sin XDG_DATA_HOME ni HOME", or the system's error.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qv::app::shell {

// Reads one environment variable; nothing when it is unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment.
[[nodiscard]] EnvLookup process_environment();

struct AppFolders {
  std::filesystem::path app_dir;   // root / "Quorvane"
  std::filesystem::path data_dir;  // root / "Quorvane" / "data"
  std::filesystem::path logs_dir;  // root / "Quorvane" / "logs"
};

[[nodiscard]] AppFolders folders_under(const std::filesystem::path& root);

// The Linux rule.
[[nodiscard]] std::expected<std::filesystem::path, std::string> xdg_root_folder(const EnvLookup& env);

// Creates the application folder, the data folder and then the log folder, with every missing
// parent, each 0700; an existing one of the three that belongs to this user is made 0700.
[[nodiscard]] std::expected<void, std::string> create_app_folders(const AppFolders& folders);

}  // namespace qv::app::shell
