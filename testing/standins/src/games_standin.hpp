// standins/games_standin.hpp - the user's one game in the stand-in cloud, and the routes about games.
//
// The demo game (a web game, `kDemoGameId`) is the only game the catalogue lists, and
// `kDemoGameKey` its API key: POST "/v1/agent/games/resolve" resolves that key (401
// "GAME_API_KEY_INVALID" for any other), and "/v1/agent/games/{id}/config" answers its
// configuration with an ETag ("If-None-Match" with it gives 304). The rules editor's routes below
// "/v1/games/{id}" read and save the same rules (a save based on another version answers 409
// "CONFIG_VERSION_CONFLICT"). The game's controls and their values, the user's game sessions
// (none), the gift catalogue and the Roblox mailboxes (none) answer too. An unknown game answers
// 404 "GAME_NOT_FOUND".
//
// Lives on: the FakeCloud's server thread; the game's rules and values are guarded by a mutex.
#pragma once

#include <functional>
#include <memory>

#include "control_standin.hpp"
#include "route_kit.hpp"

namespace qv::testing::standins {

inline constexpr const char* kDemoGameId = "0190a8b2-d3e0-7000-8000-000000000001";
inline constexpr const char* kDemoGameKey = "qvn_live_DemoGameKeyForTheRosaLive0000001";
inline constexpr const char* kDemoGameName = "Teclado de la demo";

class GamesStandin {
 public:
  explicit GamesStandin(RouteTable& routes);

  // The games' configuration versions as they are when it is called; usable after this is gone.
  [[nodiscard]] std::function<ConfigVersions()> config_versions() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace qv::testing::standins
