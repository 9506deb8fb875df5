// qv/testing/fake_cloud_ws.hpp - WebSocket and held long-poll endpoints of the fake cloud.
//
//   qv::testing::WsEndpoint control = cloud.websocket("/v1/agent/control");
//   control.script({.before_hello = {config_changed}, .close_after = {{4003, "revoked"}}});
//   ... the agent connects to cloud.base_url() with "ws://" ...
//   control.push(session_ended);           // to every open connection
//   control.wait_for([](const auto& seen) { return !seen.empty() && seen[0].closed; });
//
// Each new connection takes the next script (without one: accept and answer the agent's hello).
// A script can refuse the upgrade with an HTTP status, stay silent, send frames before and after
// the server's hello, and close with a code and reason once its frames are out. Every connection
// records its handshake headers, the texts it received and the close frame the agent sent.
//
//   qv::testing::LongPollEndpoint polls = cloud.long_poll("/v1/agent/control/poll", 200);
//   polls.push(ping);   // answers a held GET at once, or the next one
//
// A GET at a long-poll path is recorded like any request and held until a message is queued or
// `hold_ms` passes (or the shorter wait its query asks with "wait=<seconds>"); it is answered
// {"messages":[...]} with every queued message, or none.
//
// Stand-ins that check their callers and answer what they are sent use `respond_with` and
// `admit_with`: the responder serves every connection that has no script, refusing the upgrade
// when its admission says so and sending back, for each text the agent sends (its hello first),
// the texts it computes, in place of the built-in hello answer. Both functions run on the server
// thread.
//
// Lives on: the fake cloud's server thread; scripting and reading are safe from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qv/testing/fake_cloud.hpp"

namespace qv::testing {

// A check of the caller: an answer refuses the request with its status and body, none lets it in.
using Admission = std::function<std::optional<ComputedReply>(const RecordedRequest& request)>;

struct WsResponder {
  Admission admit;  // the handshake as a request; empty: every upgrade is accepted
  std::function<std::vector<std::string>(const std::string& text)> answer;  // the texts sent back
};

struct WsConnectionScript {
  std::optional<unsigned> refuse_status;     // answer the upgrade with this HTTP status
  bool answer_hello = true;                  // send the server hello after the agent's hello
  std::vector<std::string> before_hello;     // texts sent after the agent's hello, before the server's
  std::vector<std::string> after_hello;      // texts sent after the server's hello
  std::optional<std::pair<std::uint16_t, std::string>> close_after;  // close once the texts are out
};

struct WsConnectionRecord {
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // the handshake's, in order
  std::vector<std::string> received;                         // texts from the agent
  bool closed = false;                                       // the connection has ended
  std::optional<std::uint16_t> close_code;                   // the agent's close frame, if any
  std::string close_reason;

  [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

namespace detail {
struct WsEndpointState;
struct LongPollState;
}  // namespace detail

class WsEndpoint {
 public:
  explicit WsEndpoint(std::shared_ptr<detail::WsEndpointState> state) : state_(std::move(state)) {}

  // The script of the next connection that has none yet.
  void script(WsConnectionScript script);
  // Sends a text to every connection that is open and past the hello exchange.
  void push(std::string text);
  // Serves every connection without a script from now on.
  void respond_with(WsResponder responder);
  // Closes every open connection with this code and reason.
  void close_all(std::uint16_t code, std::string reason);
  [[nodiscard]] std::vector<WsConnectionRecord> connections() const;
  // Blocks until `done` holds for the connections seen; false when `limit` passes first.
  [[nodiscard]] bool wait_for(const std::function<bool(const std::vector<WsConnectionRecord>&)>& done,
                              std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

 private:
  std::shared_ptr<detail::WsEndpointState> state_;
};

class LongPollEndpoint {
 public:
  explicit LongPollEndpoint(std::shared_ptr<detail::LongPollState> state) : state_(std::move(state)) {}

  // Queues one envelope (JSON text) for the held poll or the next one.
  void push(std::string envelope);
  // Checks every later poll before it is held.
  void admit_with(Admission admit);

 private:
  std::shared_ptr<detail::LongPollState> state_;
};

}  // namespace qv::testing
