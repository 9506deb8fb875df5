// main/agent_live_profiles_commands.cpp - the live-profile commands, over the state in the managed state.
//
// The state is registered by the "live_profiles" step; a command that runs before it answers
// "COMMON_INTERNAL".
#include "live_profiles/commands/file_commands.hpp"
#include "live_profiles/commands/live_profiles_commands.hpp"
#include "live_profiles/commands/runtime_commands.hpp"
#include "live_profiles/commands/sound_commands.hpp"
#include "live_profiles/commands/test_commands.hpp"
#include "live_profiles/models/templates.hpp"
#include "live_profiles/services/live_profiles_state.hpp"
#include "main/agent.hpp"
#include "main/with_service.hpp"
#include "shell/command_handlers.hpp"

namespace qv::app::main {
namespace {

// A runtime command's answer as a command result: these commands never fail of their own.
boost::asio::awaitable<std::expected<json::OrderedValue, platform::CommandError>> wrap(
    boost::asio::awaitable<json::OrderedValue> answer) {
  // The answer is an awaitable, which can only be moved, so it is moved into the co_await. Nothing
  // is caught here: an exception thrown by the command passes through to whoever awaits the
  // wrapped answer.
  json::OrderedValue value = co_await std::move(answer);
  // The plain value converts to the success side of the expected, so a wrapped command has no path
  // here that yields a CommandError.
  co_return value;
}

}  // namespace

// Registration only stores handlers; no live-profile code runs until a command is called. Commands
// that can fail go straight through with_service, commands whose answer is plain JSON go through
// on_runtime and wrap, and the template and catalogue commands need no managed state at all.
void Agent::register_live_profiles_commands() {
  using namespace live_profiles;
  using shell::async_command;
  using shell::async_command_with;
  // The lookup runs at each call, not at registration, so the table can be filled before the state
  // exists. Handlers hold a copy of this closure, and through it a raw pointer to the agent, so
  // they must not run once the agent is gone.
  const auto state = [this] { return managed_.get<LiveProfilesState>(); };

  // The template argument names the success type that with_service answers with, so it has to
  // match what the command yields. Here that is the list of summaries instead of JSON.
  table_.add_async("live_profiles_list", async_command([state] {
                     return with_service<std::vector<ProfileSummary>>(
                         state(), [](LiveProfilesState& lp) { return live_profiles_list(*lp.profiles); });
                   }));
  // The decoded arguments move twice: into the inner closure, then on into the command. The
  // closure must be mutable for the second move, since a captured value is otherwise const; it is
  // good for one call, because the arguments are spent afterwards.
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
  // Takes the same arguments type as get and duplicate, but answers a json::Value where those two
  // answer an OrderedValue.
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
  // Both settings commands work on the active part of the state, not on the profiles part that the
  // commands above use.
  table_.add_async("live_profiles_settings_get", async_command([state] {
                     return with_service<LpSettings>(
                         state(), [](LiveProfilesState& lp) { return live_profiles_settings_get(*lp.active); });
                   }));
  table_.add_async("live_profiles_settings_set", async_command_with<SettingsSetArgs>([state](SettingsSetArgs args) {
                     return with_service<LpSettings>(state(), [a = std::move(args)](LiveProfilesState& lp) mutable {
                       return live_profiles_settings_set(std::move(a), *lp.active);
                     });
                   }));
  // Works on the sync part of the state and answers its status type.
  table_.add_async("live_profiles_sync_now", async_command([state] {
                     return with_service<ProfileSyncStatus>(
                         state(), [](LiveProfilesState& lp) { return live_profiles_sync_now(*lp.sync); });
                   }));
  table_.add_async("live_profiles_active", async_command([state] {
                     return with_service<ActiveStatus>(
                         state(), [](LiveProfilesState& lp) { return live_profiles_active(*lp.active); });
                   }));
  // This command and set_active answer the same ActiveStatus type as live_profiles_active, so a
  // caller can treat the replies of all three alike.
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

  // Shared path for commands that answer an OrderedValue through wrap: it looks the state up at
  // the call and hands it to the given closure. It captures the lookup by value because handlers
  // keep copies of it after this function has returned.
  const auto on_runtime = [state](auto call) {
    return with_service<json::OrderedValue>(state(), [c = std::move(call)](LiveProfilesState& lp) mutable {
      return c(lp);
    });
  };
  // Status takes the whole state, while most of its neighbours below are given the runtime part
  // alone.
  table_.add_async("live_profiles_status", async_command([on_runtime] {
                     return on_runtime([](LiveProfilesState& lp) { return wrap(live_profiles_status(lp)); });
                   }));
  // The closure is not mutable, so its copy of the arguments is const and the command cannot move
  // out of it, unlike the commands that go straight through with_service.
  table_.add_async("live_profiles_activity", async_command_with<ActivityArgs>([on_runtime](ActivityArgs args) {
                     return on_runtime([args](LiveProfilesState& lp) {
                       return wrap(live_profiles_activity(args, *lp.runtime));
                     });
                   }));
  table_.add_async("live_profiles_detect_target", async_command_with<DetectTargetArgs>([on_runtime](DetectTargetArgs args) {
                     return on_runtime([args](LiveProfilesState& lp) {
                       return wrap(live_profiles_detect_target(args, *lp.runtime));
                     });
                   }));
  table_.add_async("live_profiles_permission_request", async_command([on_runtime] {
                     return on_runtime(
                         [](LiveProfilesState& lp) { return wrap(live_profiles_permission_request(*lp.runtime)); });
                   }));
  // No arguments, so the inner closure captures nothing and everything the command needs comes
  // from the state passed to it.
  table_.add_async("live_profiles_clear_queue", async_command([on_runtime] {
                     return on_runtime([](LiveProfilesState& lp) { return wrap(live_profiles_clear_queue(*lp.runtime)); });
                   }));
  table_.add_async("live_profiles_cancel_run", async_command_with<CancelRunArgs>([on_runtime](CancelRunArgs args) {
                     return on_runtime([args](LiveProfilesState& lp) {
                       return wrap(live_profiles_cancel_run(args, *lp.runtime));
                     });
                   }));
  // Emergency stop takes the same route as the other runtime commands: if the state is not
  // registered yet, the call answers an error and the command body does not run.
  table_.add_async("live_profiles_emergency_stop", async_command([on_runtime] {
                     return on_runtime(
                         [](LiveProfilesState& lp) { return wrap(live_profiles_emergency_stop(*lp.runtime)); });
                   }));
  // Export and import are given the whole state and skip wrap, so their own result type reaches
  // with_service directly and can carry a failure of the command itself.
  table_.add_async("live_profiles_export", async_command_with<ExportArgs>([state](ExportArgs args) {
                     return with_service<json::OrderedValue>(state(), [a = std::move(args)](LiveProfilesState& lp) mutable {
                       return live_profiles_export(std::move(a), lp);
                     });
                   }));
  table_.add_async("live_profiles_import", async_command_with<ImportArgs>([state](ImportArgs args) {
                     return with_service<json::OrderedValue>(state(), [a = std::move(args)](LiveProfilesState& lp) mutable {
                       return live_profiles_import(std::move(a), lp);
                     });
                   }));
  // The sound desk is registered separately from the live-profiles state and is looked up under
  // its own type, again at each call.
  const auto desk = [this] { return managed_.get<SoundDesk>(); };
  // Checking and previewing a sound bypass with_service: the result of the lookup goes to the
  // command as it is. The missing-service answer used elsewhere is therefore not produced at this
  // level, and the command itself receives whatever the lookup found.
  table_.add_async("live_profiles_check_sound", async_command_with<SoundArgs>([desk](SoundArgs args) {
                     return wrap(live_profiles_check_sound(std::move(args), desk()));
                   }));
  table_.add_async("live_profiles_preview_sound", async_command_with<SoundArgs>([desk](SoundArgs args) {
                     return wrap(live_profiles_preview_sound(std::move(args), desk()));
                   }));
  // Picking a sound goes through the live-profiles state instead of the desk, so it depends on
  // that state being registered.
  table_.add_async("live_profiles_pick_sound", async_command([on_runtime] {
                     return on_runtime([](LiveProfilesState& lp) { return wrap(live_profiles_pick_sound(lp)); });
                   }));
  // Added as a sync command because it depends on its arguments alone; with no lookup involved, it
  // can answer before the state is registered.
  table_.add_sync("live_profiles_template", shell::sync_command_with<TemplateArgs>([](const TemplateArgs& args) {
                    return build_template(args);
                  }));
  // The handler needs a result that could hold an error, so the catalogue is put into an expected
  // by hand; this closure only ever fills the success side.
  table_.add_sync("live_profiles_catalog", shell::sync_command([] {
                    return std::expected<json::OrderedValue, platform::CommandError>(action_catalog_json());
                  }));
  // Test fire has a typed result and can fail by itself, so it uses with_service directly, whereas
  // the two test commands after it go through wrap.
  table_.add_async("live_profiles_test_fire", async_command_with<TestFireArgs>([state](TestFireArgs args) {
                     return with_service<TestFireResult>(state(), [a = std::move(args)](LiveProfilesState& lp) mutable {
                       return live_profiles_test_fire(std::move(a), lp);
                     });
                   }));
  table_.add_async("live_profiles_test_cancel", async_command([on_runtime] {
                     return on_runtime([](LiveProfilesState& lp) { return wrap(live_profiles_test_cancel(*lp.runtime)); });
                   }));
  // Takes the whole state, while cancelling a test needs the runtime part alone.
  table_.add_async("live_profiles_test_mode_set", async_command_with<TestModeArgs>([on_runtime](TestModeArgs args) {
                     return on_runtime([args](LiveProfilesState& lp) { return wrap(live_profiles_test_mode_set(args, lp)); });
                   }));
}

}  // namespace qv::app::main
