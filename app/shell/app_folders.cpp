// shell/app_folders.cpp - the root folder rules and the 0700 folder creation.
#include "shell/app_folders.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace qv::app::shell {
namespace {

std::optional<std::string> non_empty(const EnvLookup& env, std::string_view name) {
  std::optional<std::string> value = env(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

// mkdir -p with mode 0700 for every folder it creates; mkdir(2) is used instead of
// std::filesystem so that no folder ever exists with wider permissions, even for a moment.
std::expected<void, std::string> make_private_dirs(const std::filesystem::path& dir) {
  std::filesystem::path partial;
  for (const std::filesystem::path& piece : dir) {
    partial /= piece;
    if (partial == partial.root_path()) continue;
    if (::mkdir(partial.c_str(), S_IRWXU) == 0) continue;
    const int error = errno;
    if (error != EEXIST) return std::unexpected(std::generic_category().message(error) + ": " + partial.string());
    std::error_code status_error;
    if (!std::filesystem::is_directory(partial, status_error)) {
      return std::unexpected(std::generic_category().message(ENOTDIR) + ": " + partial.string());
    }
  }
  return {};
}

}  // namespace

EnvLookup process_environment() {
  return [](std::string_view name) -> std::optional<std::string> {
    const std::string key(name);
    const char* value = std::getenv(key.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

AppFolders folders_under(const std::filesystem::path& root) {
  const std::filesystem::path app_dir = root / "Quorvane";
  return AppFolders{app_dir, app_dir / "data", app_dir / "logs"};
}

std::expected<std::filesystem::path, std::string> xdg_root_folder(const EnvLookup& env) {
  if (std::optional<std::string> data_home = non_empty(env, "XDG_DATA_HOME")) {
    const std::filesystem::path path(*data_home);
    if (path.is_absolute()) return path;
  }
  if (std::optional<std::string> home = non_empty(env, "HOME")) {
    return std::filesystem::path(*home) / ".local" / "share";
  }
  return std::unexpected(std::string("sin XDG_DATA_HOME ni HOME"));
}

std::expected<void, std::string> create_app_folders(const AppFolders& folders) {
  if (auto data = make_private_dirs(folders.data_dir); !data) return data;
  return make_private_dirs(folders.logs_dir);
}

}  // namespace qv::app::shell
