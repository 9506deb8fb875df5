// diagnostics/commands/system_info_command.cpp - system facts from the blocking pool.
#include "diagnostics/commands/system_info_command.hpp"

namespace qv::app::diagnostics {

boost::asio::awaitable<std::expected<SystemInfo, platform::CommandError>> diagnostics_system_info(
    async::Runtime& runtime, SystemProbe& probe) {
  SystemInfo info = co_await runtime.run_blocking([&probe] { return system_info(probe); });
  co_return info;
}

}  // namespace qv::app::diagnostics
