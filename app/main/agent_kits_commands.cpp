// main/agent_kits_commands.cpp - the game catalogue, play and sessions commands over the auth
// service.
//
// A command that runs before the session step has registered the auth service answers
// "COMMON_INTERNAL".
#include "games/commands/catalog.hpp"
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
}

}  // namespace qv::app::main
