// shell/commands/deeplink_take_pending.hpp - the command `deeplink_take_pending`.
//
// No arguments; answers the pending route's name as a JSON string and clears it, or null when no
// link is pending. Never fails.
//
// Lives on: the shell's main thread (a synchronous command).
#pragma once

#include <expected>

#include "platform/errors/command_error.hpp"
#include "qv/json/value.hpp"
#include "shell/deeplink/pending_deep_link.hpp"

namespace qv::app::shell {

[[nodiscard]] std::expected<json::Value, platform::CommandError> deeplink_take_pending(PendingDeepLink& pending);

}  // namespace qv::app::shell
