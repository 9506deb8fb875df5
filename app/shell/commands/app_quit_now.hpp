// shell/commands/app_quit_now.hpp - the command `app_quit_now`.
//
// No arguments; starts the exit through the update exit hook and answers null at once. It does
// not ask the rules editor's unsaved-changes guard (the tray's quit item does).
//
// Lives on: the caller's thread.
#pragma once

#include <expected>

#include "platform/errors/command_error.hpp"
#include "qv/json/value.hpp"
#include "shell/quit_ports.hpp"

namespace qv::app::shell {

[[nodiscard]] std::expected<json::Value, platform::CommandError> app_quit_now(ExitHook& exit_hook);

}  // namespace qv::app::shell
