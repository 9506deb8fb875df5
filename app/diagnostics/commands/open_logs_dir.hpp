// diagnostics/commands/open_logs_dir.hpp - the command `diagnostics_open_logs_dir`.
//
// No arguments; opens the folder "logs" of the application folder with the desktop's default
// handler and answers null. The folder is not created. When the opener fails (on a desktop where
// no program opens folders, for one): the warning "diagnostics.open_logs_failed" {error}, then
// "COMMON_INTERNAL" with the key "agent:diagnostics.open_logs_failed" and the folder's path as the
// field "path" (rule "open_failed"), so the screen can say why and where the logs are.
//
// Lives on: the caller's thread (the opener may wait for the shell's main thread).
#pragma once

#include <expected>
#include <filesystem>

#include "diagnostics/shell_ports.hpp"
#include "platform/errors/command_error.hpp"
#include "qv/json/value.hpp"

namespace qv::app::diagnostics {

[[nodiscard]] std::expected<json::Value, platform::CommandError> diagnostics_open_logs_dir(
    const std::filesystem::path& app_dir, FileOpener& opener);

}  // namespace qv::app::diagnostics
