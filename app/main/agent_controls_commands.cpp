// main/agent_controls_commands.cpp - `controls_open` and `controls_save`, over the controls service.
//
// The service is registered by the "controls" step; a command that runs before it answers
// "COMMON_INTERNAL".
#include "controls/commands/controls_commands.hpp"
#include "main/agent.hpp"
#include "main/with_service.hpp"
#include "shell/command_handlers.hpp"

namespace qv::app::main {

void Agent::register_controls_commands() {
  using namespace controls;
  const auto service = [this] { return managed_.get<ControlsService>(); };

  table_.add_async("controls_open", shell::async_command_with<OpenArgs>([service](OpenArgs args) {
                     return with_service<json::OrderedValue>(service(), [a = std::move(args)](ControlsService& s) mutable {
                       return controls_open(std::move(a), s);
                     });
                   }));
  table_.add_async("controls_save", shell::async_command_with<SaveArgs>([service](SaveArgs args) {
                     return with_service<json::OrderedValue>(service(), [a = std::move(args)](ControlsService& s) mutable {
                       return controls_save(std::move(a), s);
                     });
                   }));
}

}  // namespace qv::app::main
