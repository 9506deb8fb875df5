// standins/control_standin.hpp - the control channel of the stand-in cloud.
//
// The WebSocket "/v1/agent/control" lets in only a session of the stand-in (401 otherwise) and
// answers the agent's hello with the server's hello (the current time, the configuration version
// of each game the stand-in knows, no Roblox session) and each summary, the agent's heartbeat,
// with a "summary.ack"; nothing else the agent sends needs an answer. In long-poll mode POST
// "/v1/agent/control/messages" gives the same answers, and GET "/v1/agent/control/poll" is held
// for 25 s, the longest wait the agent asks for, as the cloud holds it while it has nothing to say.
//
// Lives on: the FakeCloud's server thread; the endpoint's record is safe to read from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "qv/testing/fake_cloud_ws.hpp"
#include "route_kit.hpp"

namespace qv::testing::standins {

// Configuration version by game id.
using ConfigVersions = std::map<std::string, std::uint32_t>;

class ControlStandin {
 public:
  // `versions` tells the games' configuration versions at each hello and heartbeat.
  ControlStandin(RouteTable& routes, std::function<ConfigVersions()> versions);

  // What the agent's WebSocket connections sent, for tests.
  [[nodiscard]] const WsEndpoint& websocket() const { return websocket_; }

 private:
  WsEndpoint websocket_;
  LongPollEndpoint polls_;
};

}  // namespace qv::testing::standins
