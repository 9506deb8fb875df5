// main/agent_kits_commands.cpp - the game catalogue, play and sessions commands over the auth
// service, and the kit commands over the kit service.
//
// A games command that runs before the session step has registered the auth service, and a kit
// command that runs before the "kits" step (or in a run whose kit service could not start),
// answers "COMMON_INTERNAL".
#include "games/commands/catalog.hpp"
#include "kits/commands/kits_commands.hpp"
#include "main/agent.hpp"
#include "main/with_service.hpp"
#include "shell/command_handlers.hpp"

namespace qv::app::main {
namespace {

using KitServiceLookup = std::function<std::shared_ptr<kits::KitService>()>;

// A kit command with arguments, over the kit service registered at its call.
template <class Args>
shell::CommandTable::AsyncHandler kit_command(KitServiceLookup service,
                                              kits::KitsAnswer (*command)(Args, kits::KitService&)) {
  return shell::async_command_with<Args>([service = std::move(service), command](Args args) {
    return with_service<json::OrderedValue>(service(), [command, a = std::move(args)](kits::KitService& s) mutable {
      return command(std::move(a), s);
    });
  });
}

// A kit command without arguments.
shell::CommandTable::AsyncHandler kit_command(KitServiceLookup service,
                                              kits::KitsAnswer (*command)(kits::KitService&)) {
  return shell::async_command([service = std::move(service), command] {
    return with_service<json::OrderedValue>(service(), [command](kits::KitService& s) { return command(s); });
  });
}

}  // namespace

void Agent::register_kits_commands() {
  using shell::async_command_with;
  const auto auth = [this] { return managed_.get<auth::AuthService>(); };

  table_.add_async("games_list", async_command_with<games::GamesListArgs>([auth](games::GamesListArgs args) {
                     return with_service<games::GamesPageView>(
                         auth(), [a = std::move(args)](auth::AuthService service) mutable {
                           return games::games_list(std::move(a), std::move(service));
                         });
                   }));
  table_.add_async("games_open_play", async_command_with<games::OpenPlayArgs>([this, auth](games::OpenPlayArgs args) {
                     return with_service<json::Value>(
                         auth(), [this, a = std::move(args)](auth::AuthService service) mutable {
                           return games::games_open_play(std::move(a), std::move(service), options_.roblox_web_host,
                                                         url_opener_);
                         });
                   }));
  table_.add_async("game_sessions_list",
                   async_command_with<games::GameSessionsArgs>([auth](games::GameSessionsArgs args) {
                     return with_service<platform::cloud::GameSessionsPageDto>(
                         auth(), [a = std::move(args)](auth::AuthService service) mutable {
                           return games::game_sessions_list(std::move(a), std::move(service));
                         });
                   }));

  const auto service = [this] { return managed_.get<kits::KitService>(); };
  table_.add_async("kits_install", kit_command<kits::InstallArgs>(service, &kits::kits_install));
  table_.add_async("kits_list", kit_command(service, &kits::kits_list));
  table_.add_async("kits_open_game", kit_command<kits::GameArgs>(service, &kits::kits_open_game));
  table_.add_async("kits_open_folder", kit_command<kits::GameArgs>(service, &kits::kits_open_folder));
  table_.add_async("kits_pick_folder", kit_command<kits::PickFolderArgs>(service, &kits::kits_pick_folder));
  table_.add_async("kits_gta_detect", kit_command(service, &kits::kits_gta_detect));
  table_.add_async("kits_uninstall", kit_command<kits::GameArgs>(service, &kits::kits_uninstall));
}

}  // namespace qv::app::main
