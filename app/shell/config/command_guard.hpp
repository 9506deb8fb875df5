// shell/config/command_guard.hpp - the capability check in front of the application's command table.
//
// Every call a page makes reaches the shell's command dispatcher. `guard_commands` wraps the
// application's dispatcher: a call to a shell operation ("plugin:...") that the calling window is
// not granted is refused at once with {"code":"SHELL_NOT_ALLOWED","message":...} and never reaches
// `inner`; granted operations and application commands go to `inner` unchanged. The shell accepts
// calls only from the top frame of the application's own origin (its page interface carries a
// per-window token), so every call that arrives here comes from a local page.
//
// Lives on: the shell's main thread, like the dispatcher it wraps.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "qv/shell/command_call.hpp"
#include "shell/config/capability.hpp"

namespace qv::app::shell_config {

[[nodiscard]] qv::shell::CommandDispatcher guard_commands(std::shared_ptr<const Permissions> permissions,
                                                          qv::shell::CommandDispatcher inner);

// The JSON text of the refusal of `key`, in the shell's rejection form.
[[nodiscard]] std::string refusal_json(std::string_view key);

}  // namespace qv::app::shell_config
