// shell/commands/app_quit_now.cpp - quit at once through the exit hook.
#include "shell/commands/app_quit_now.hpp"

namespace qv::app::shell {

std::expected<json::Value, platform::CommandError> app_quit_now(ExitHook& exit_hook) {
  exit_hook.spawn_exit_task();
  return json::Value();
}

}  // namespace qv::app::shell
