// main/agent_updates_commands.cpp - the update commands, over the update service in the managed state.
//
// The service is registered by the "updates" step; when it did not start, every update command
// logs "update.not_initialized" and answers "COMMON_INTERNAL".
#include "main/agent.hpp"
#include "main/with_service.hpp"
#include "qv/log/log.hpp"
#include "shell/command_handlers.hpp"
#include "updates/commands/updates_commands.hpp"

namespace qv::app::main {
namespace {

constexpr log::Target kLog{"updates"};

std::shared_ptr<updates::UpdateService> update_service_of(shell::ManagedState& managed) {
  std::shared_ptr<updates::UpdateService> service = managed.get<updates::UpdateService>();
  if (!service) kLog.error("update.not_initialized");
  return service;
}

}  // namespace

void Agent::register_updates_commands() {
  using shell::async_command;
  using shell::async_command_with;
  using updates::UpdateService;
  using State = json::OrderedValue;

  const auto plain = [this](std::string_view name, updates::StateAnswer (*command)(UpdateService&)) {
    table_.add_async(std::string(name), async_command([this, command] {
                       return with_service<State>(update_service_of(managed_), command);
                     }));
  };
  plain("updates_status", &updates::updates_status);
  plain("updates_force_now", &updates::updates_force_now);
  plain("updates_check_now", &updates::updates_check_now);
  plain("updates_postpone", &updates::updates_postpone);
  plain("updates_install_now", &updates::updates_install_now);
  table_.add_async("updates_set_auto_check",
                   async_command_with<updates::SetAutoCheckArgs>([this](updates::SetAutoCheckArgs args) {
                     return with_service<State>(update_service_of(managed_), [args](UpdateService& service) {
                       return updates::updates_set_auto_check(args, service);
                     });
                   }));
}

}  // namespace qv::app::main
