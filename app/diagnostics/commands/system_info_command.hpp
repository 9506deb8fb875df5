// diagnostics/commands/system_info_command.hpp - the command `diagnostics_system_info`.
//
// No arguments; answers the `SystemInfo` JSON object. The facts are read on the blocking pool.
// Never fails.
//
// Lives on: the awaiting task; `runtime` and `probe` must outlive the awaitable.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <expected>

#include "diagnostics/system_info.hpp"
#include "platform/errors/command_error.hpp"
#include "qv/async/runtime.hpp"

namespace qv::app::diagnostics {

[[nodiscard]] boost::asio::awaitable<std::expected<SystemInfo, platform::CommandError>> diagnostics_system_info(
    async::Runtime& runtime, SystemProbe& probe);

}  // namespace qv::app::diagnostics
