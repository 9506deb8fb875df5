// standins/control_standin.hpp - the control channel of the stand-in cloud.
//
// The WebSocket "/v1/agent/control" lets in only a session of the stand-in (401 otherwise; 426 to
// an agent the update gate refuses) and answers the agent's hello with the server's hello (the
// current time, the configuration version of each game the stand-in knows, the Roblox games paired
// now) and each summary, the agent's heartbeat, with a "summary.ack" of the same contents;
// nothing else the agent sends needs an answer. `push` sends a server message of its own to every open WebSocket connection (a
// long-polling agent learns the same from the next acknowledgement, which lists every pairing). In long-poll mode POST
// "/v1/agent/control/messages" gives the same answers, and GET "/v1/agent/control/poll" is held
// for 25 s, the longest wait the agent asks for, as the cloud holds it while it has nothing to say.
//
// Lives on: the FakeCloud's server thread; the endpoint's record is safe to read from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "qv/testing/fake_cloud_ws.hpp"
#include "route_kit.hpp"

namespace qv::testing::standins {

// Configuration version by game id.
using ConfigVersions = std::map<std::string, std::uint32_t>;

class ControlStandin {
 public:
  // `versions` tells the games' configuration versions and `roblox_sessions` the paired Roblox
  // games at each hello and heartbeat.
  ControlStandin(RouteTable& routes, std::function<ConfigVersions()> versions, std::function<json()> roblox_sessions);

  void push(const char* type, json data);

  // What the agent's WebSocket connections sent, for tests.
  [[nodiscard]] const WsEndpoint& websocket() const { return websocket_; }

 private:
  WsEndpoint websocket_;
  LongPollEndpoint polls_;
  std::shared_ptr<std::atomic<std::uint64_t>> ids_ = std::make_shared<std::atomic<std::uint64_t>>(0);
};

}  // namespace qv::testing::standins
