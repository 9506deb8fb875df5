// controls/commands/controls_commands.cpp - the commands over the controls service.
#include "controls/commands/controls_commands.hpp"

#include <utility>

namespace qv::app::controls {

// Each command moves its decoded arguments into the service and returns the outcome unchanged.
// Arguments are taken by value so the coroutine owns them; the service is a reference and must
// outlive the call.
boost::asio::awaitable<CommandResult> controls_open(OpenArgs args, ControlsService& service) {
  auto outcome = co_await service.open(std::move(args.gameId));
  co_return outcome;
}

boost::asio::awaitable<CommandResult> controls_save(SaveArgs args, ControlsService& service) {
  auto outcome = co_await service.save(std::move(args.gameId), std::move(args.values));
  co_return outcome;
}

}  // namespace qv::app::controls
