// shell/config/app_context.hpp - the compiled-in application context handed to the desktop shell.
//
// `build_app_context` runs once per process, before the shell's application is built (on the
// start-up thread with the 8 MiB stack): it builds the configuration, checks it, and adds the
// embedded web UI, the window icon, the package information and the permission data. Afterwards the context is
// read-only and shared by the shell's threads without locks. `make_shell_config` turns it into
// what the shell needs before its main loop starts.
//
//   auto context = build_app_context();
//   if (!context) { print context.error().message(); exit 101; }
//   HeadlessShell shell(make_shell_config(*context, args));
//   shell.set_command_dispatcher(guard_commands(context->permissions, table));
//
// Lives on: any thread (immutable once built).
// Errors: qv::app::shell_config::Error: a configuration value that fails its check (none does in
// a correct build), or an embedded file table without "/index.html".
#pragma once

#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "qv/shell/image.hpp"
#include "qv/shell/shell_config.hpp"
#include "shell/config/app_config.hpp"
#include "shell/config/asset_table.hpp"
#include "shell/config/capability.hpp"
#include "shell/config/embedded_file.hpp"
#include "shell/config/error.hpp"
#include "shell/config/semantic_version.hpp"

namespace qv::app::shell_config {

struct PackageInfo {
  std::string name;  // the product name
  SemanticVersion version;
  std::vector<std::string> authors;  // empty
  std::string description;           // empty
  std::string package_name;          // "agent"
};

struct AppContext {
  AppConfig config;
  std::shared_ptr<const AssetTable> assets;
  qv::shell::RgbaImage window_icon;  // `window_icon()`, 32 x 32
  PackageInfo package;
  std::shared_ptr<const Permissions> permissions;
};

// The context of this build: `make_app_config()` and `embedded_ui_files()`.
[[nodiscard]] std::expected<AppContext, Error> build_app_context();
// The same from a given configuration and file table (whose storage must outlive the context).
[[nodiscard]] std::expected<AppContext, Error> build_app_context(AppConfig config,
                                                                 std::span<const EmbeddedFile> files);

// Identity, the window "main" and its icon, the policy's text, the assets and the deep-link
// schemes of the context, with the process's argument list (program path first).
[[nodiscard]] qv::shell::ShellConfig make_shell_config(const AppContext& context, std::vector<std::string> args);

}  // namespace qv::app::shell_config
