// standins/games_standin.hpp - the user's games in the stand-in cloud, and the routes about games.
//
// The catalogue lists three games, one of each platform: a Roblox game whose play address is its
// page on the Roblox website, a GTA V game, and the demo game (a web game, `kDemoGameId`, whose
// kit release is the one `set_web_release` gives, none before). "/v1/games/{id}" answers each of
// them; `kDemoGameKey` is the demo game's API key: POST "/v1/agent/games/resolve" resolves that key (401
// "GAME_API_KEY_INVALID" for any other), and "/v1/agent/games/{id}/config" answers its
// configuration with an ETag ("If-None-Match" with it gives 304). The rules editor's routes below
// "/v1/games/{id}" read and save the same rules (a save based on another version answers 409
// "CONFIG_VERSION_CONFLICT"). The game's controls and their values and the gift catalogue answer
// too. The user's game sessions are those of the demo live,
// newest first and `kSessionsPageSize` to a page (the cursor is the index of a page's first
// session), the newest one, of the demo game, still running. An unknown game answers 404
// "GAME_NOT_FOUND".
//
// Lives on: the FakeCloud's server thread; the game's rules and values are guarded by a mutex.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "control_standin.hpp"
#include "route_kit.hpp"

namespace qv::testing::standins {

inline constexpr const char* kDemoGameId = "0190a8b2-d3e0-7000-8000-000000000001";
inline constexpr const char* kDemoGameKey = "qvn_live_DemoGameKeyForTheRosaLive0000001";
inline constexpr const char* kDemoGameName = "Teclado de la demo";
inline constexpr const char* kDemoRobloxGameId = "0190a8b2-d3e0-7000-8000-000000000002";
inline constexpr const char* kDemoGtaGameId = "0190a8b2-d3e0-7000-8000-000000000003";
inline constexpr const char* kDemoLiveId = "0190a8b2-d3e0-7000-8000-000000000401";
inline constexpr int kDemoSessionCount = 5;
inline constexpr std::size_t kSessionsPageSize = 2;

class GamesStandin {
 public:
  explicit GamesStandin(RouteTable& routes);

  // The demo game's kit release from now on: a `KitRelease` record, or null for none.
  void set_web_release(json release);

  // The games' configuration versions as they are when it is called; usable after this is gone.
  [[nodiscard]] std::function<ConfigVersions()> config_versions() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace qv::testing::standins
