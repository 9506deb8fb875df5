// main/agent_live_profiles_commands.cpp - the live-profile commands, over the state in the managed state.
//
// The state is registered by the "live_profiles" step; a command that runs before it answers
// "COMMON_INTERNAL".
#include "live_profiles/commands/live_profiles_commands.hpp"
#include "live_profiles/services/live_profiles_state.hpp"
#include "main/agent.hpp"
#include "main/with_service.hpp"
#include "shell/command_handlers.hpp"

namespace qv::app::main {

void Agent::register_live_profiles_commands() {
  using namespace live_profiles;
  using shell::async_command;
  using shell::async_command_with;
  const auto state = [this] { return managed_.get<LiveProfilesState>(); };

  table_.add_async("live_profiles_list", async_command([state] {
                     return with_service<std::vector<ProfileSummary>>(
                         state(), [](LiveProfilesState& lp) { return live_profiles_list(*lp.profiles); });
                   }));
  table_.add_async("live_profiles_get", async_command_with<ProfileIdArgs>([state](ProfileIdArgs args) {
                     return with_service<json::OrderedValue>(state(), [a = std::move(args)](LiveProfilesState& lp) mutable {
                       return live_profiles_get(std::move(a), *lp.profiles);
                     });
                   }));
  table_.add_async("live_profiles_save", async_command_with<SaveArgs>([state](SaveArgs args) {
                     return with_service<json::OrderedValue>(state(), [a = std::move(args)](LiveProfilesState& lp) mutable {
                       return live_profiles_save(std::move(a), *lp.profiles);
                     });
                   }));
  table_.add_async("live_profiles_delete", async_command_with<ProfileIdArgs>([state](ProfileIdArgs args) {
                     return with_service<json::Value>(state(), [a = std::move(args)](LiveProfilesState& lp) mutable {
                       return live_profiles_delete(std::move(a), *lp.profiles);
                     });
                   }));
  table_.add_async("live_profiles_duplicate", async_command_with<ProfileIdArgs>([state](ProfileIdArgs args) {
                     return with_service<json::OrderedValue>(state(), [a = std::move(args)](LiveProfilesState& lp) mutable {
                       return live_profiles_duplicate(std::move(a), *lp.profiles);
                     });
                   }));
  table_.add_async("live_profiles_settings_get", async_command([state] {
                     return with_service<LpSettings>(
                         state(), [](LiveProfilesState& lp) { return live_profiles_settings_get(*lp.active); });
                   }));
  table_.add_async("live_profiles_settings_set", async_command_with<SettingsSetArgs>([state](SettingsSetArgs args) {
                     return with_service<LpSettings>(state(), [a = std::move(args)](LiveProfilesState& lp) mutable {
                       return live_profiles_settings_set(std::move(a), *lp.active);
                     });
                   }));
  table_.add_async("live_profiles_sync_now", async_command([state] {
                     return with_service<ProfileSyncStatus>(
                         state(), [](LiveProfilesState& lp) { return live_profiles_sync_now(*lp.sync); });
                   }));
  table_.add_async("live_profiles_active", async_command([state] {
                     return with_service<ActiveStatus>(
                         state(), [](LiveProfilesState& lp) { return live_profiles_active(*lp.active); });
                   }));
  table_.add_async("live_profiles_set_live_game", async_command_with<SetLiveGameArgs>([state](SetLiveGameArgs args) {
                     return with_service<ActiveStatus>(state(), [a = std::move(args)](LiveProfilesState& lp) mutable {
                       return live_profiles_set_live_game(std::move(a), *lp.active);
                     });
                   }));
  table_.add_async("live_profiles_set_active", async_command_with<SetActiveArgs>([state](SetActiveArgs args) {
                     return with_service<ActiveStatus>(state(), [a = std::move(args)](LiveProfilesState& lp) mutable {
                       return live_profiles_set_active(std::move(a), *lp.active);
                     });
                   }));
}

}  // namespace qv::app::main
