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

  table_.add_async("kits_install", shell::async_command_with<kits::InstallArgs>([service](kits::InstallArgs args) {
                     return with_service<json::OrderedValue>(service(), [a = std::move(args)](kits::KitService& s) mutable {
                       return kits::kits_install(std::move(a), s);
                     });
                   }));
  table_.add_async("kits_list", shell::async_command([service] {
                     return with_service<json::OrderedValue>(service(), [](kits::KitService& s) { return kits::kits_list(s); });
                   }));
  table_.add_async("kits_open_game", shell::async_command_with<kits::GameArgs>([service](kits::GameArgs args) {
                     return with_service<json::OrderedValue>(service(), [a = std::move(args)](kits::KitService& s) mutable {
                       return kits::kits_open_game(std::move(a), s);
                     });
                   }));
  table_.add_async("kits_open_folder", shell::async_command_with<kits::GameArgs>([service](kits::GameArgs args) {
                     return with_service<json::OrderedValue>(service(), [a = std::move(args)](kits::KitService& s) mutable {
                       return kits::kits_open_folder(std::move(a), s);
                     });
                   }));
  table_.add_async("kits_pick_folder", shell::async_command_with<kits::PickFolderArgs>([service](kits::PickFolderArgs args) {
                     return with_service<json::OrderedValue>(service(), [a = std::move(args)](kits::KitService& s) mutable {
                       return kits::kits_pick_folder(std::move(a), s);
                     });
                   }));
  table_.add_async("kits_gta_detect", shell::async_command([service] {
                     return with_service<json::OrderedValue>(service(),
                                                             [](kits::KitService& s) { return kits::kits_gta_detect(s); });
                   }));
  table_.add_async("kits_uninstall", shell::async_command_with<kits::GameArgs>([service](kits::GameArgs args) {
                     return with_service<json::OrderedValue>(service(), [a = std::move(args)](kits::KitService& s) mutable {
                       return kits::kits_uninstall(std::move(a), s);
                     });
                   }));
}

}  // namespace qv::app::main
