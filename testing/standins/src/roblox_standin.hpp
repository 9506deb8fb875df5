// standins/roblox_standin.hpp - the cloud's side of the Roblox bridge: pairings, events, mailboxes.
//
// One Roblox game is paired with the demo account from the start (`kDemoRobloxGameId`, a session
// of the Roblox user "261"); the control channel lists the paired games in every hello and
// summary acknowledgement and pushes "roblox.session.started" and "roblox.session.ended" when a
// test pairs or unpairs one. POST "/v1/agent/roblox/events" takes a batch of a paired game: the
// body is kept byte for byte, its events join the game's mailbox, and the answer is the mailbox
// report {"mailbox":{"pending_events","pending_bytes","ack"}} (the ack "<ms>-<batches>"); a game
// that is not paired answers 403 "GAME_NOT_VISIBLE", a body that is not a batch 422. Answers a
// test lines up go first, one per batch. GET "/v1/agent/roblox/mailboxes" lists every game ever
// paired with what its mailbox received (an unpaired game inactive, with its `ended_at`); while
// failing it answers 503 "COMMON_UNAVAILABLE".
//
// For a test run in another process, two open routes: GET "/_standin/roblox" gives
// {"mailbox_requests","batches","events"} and POST "/_standin/roblox/mailboxes" {"failing": bool}
// makes the mailboxes route fail or answer again.
//
// Lives on: the FakeCloud's server thread; the accessors from any thread (the state has a mutex).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "games_standin.hpp"
#include "route_kit.hpp"

namespace qv::testing::standins {

// The catalogue's Roblox game (`kDemoRobloxGameId`, games_standin.hpp) under its catalogue name.
inline constexpr const char* kDemoRobloxGameName = "Obby de la demo";

struct RobloxPairing {
  std::string game_id;
  std::string game_name;
  std::string session_id;
  std::string roblox_user_id;
  std::string selected_by;  // "first_joined" or "private_server_owner"
};

// One batch the events route took, as it arrived.
struct RobloxBatch {
  std::string game_id;
  std::string body;
};

// An answer a test lines up for the next batch of `game_id` (of any game when empty).
struct RobloxAnswer {
  unsigned status = 200;
  std::string code;
  std::optional<std::uint64_t> retry_after_ms;
  std::string game_id;
};

class RobloxStandin {
 public:
  // `push` sends one server message (type, data) to the agent's open control channel.
  RobloxStandin(RouteTable& routes, std::function<void(const char* type, json data)> push);

  // The paired games as the control channel's `roblox_sessions`.
  [[nodiscard]] json sessions() const;
  // Pairs a game (pushing "roblox.session.started") or ends its session ("roblox.session.ended").
  void start_session(RobloxPairing pairing);
  void end_session(const std::string& game_id);
  void line_up(RobloxAnswer answer);
  void set_mailboxes_failing(bool failing);

  [[nodiscard]] std::vector<RobloxBatch> batches() const;
  [[nodiscard]] std::size_t mailbox_requests() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::function<void(const char*, json)> push_;
};

}  // namespace qv::testing::standins
