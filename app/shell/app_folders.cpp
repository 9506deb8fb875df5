// shell/app_folders.cpp - the root folder rules and the private folders under the root.
#include "shell/app_folders.hpp"

#include <cstdlib>

#include "qv/log/private_folder.hpp"

namespace qv::app::shell {
namespace {

std::optional<std::string> non_empty(const EnvLookup& env, std::string_view name) {
  std::optional<std::string> value = env(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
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
  for (const std::filesystem::path* folder : {&folders.app_dir, &folders.data_dir, &folders.logs_dir}) {
    if (auto created = log::create_private_folder(*folder); !created) return created;
  }
  return {};
}

}  // namespace qv::app::shell
