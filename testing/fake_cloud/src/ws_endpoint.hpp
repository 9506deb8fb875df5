// fake_cloud/src/ws_endpoint.hpp - the state of the WebSocket and long-poll endpoints, and their
// connection handlers.
//
// Lives on: the server thread. Scripts and records are also read and written by test threads,
// under `mutex`; the open connections and the held polls are touched on the server thread only
// (test threads post to it).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "qv/testing/fake_cloud_ws.hpp"

namespace qv::testing::detail {

// Completion of the stand-in's awaited operations: an error tuple, never an exception.
inline constexpr auto kAsTuple = boost::asio::as_tuple(boost::asio::use_awaitable);

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;

// One open connection's outgoing frames: texts, then perhaps a close (code and reason).
struct WsLive {
  explicit WsLive(const boost::asio::any_io_executor& executor) : wake(executor) {}

  using Outgoing = std::variant<std::string, std::pair<std::uint16_t, std::string>>;
  std::deque<Outgoing> out;
  boost::asio::steady_timer wake;  // cancelled to wake the writer
  bool greeted = false;            // the agent's hello arrived and the script's frames are queued
  bool done = false;               // the connection ended
};

struct WsEndpointState {
  explicit WsEndpointState(boost::asio::any_io_executor io) : executor(std::move(io)) {}

  boost::asio::any_io_executor executor;
  std::mutex mutex;  // guards scripts and connections
  std::condition_variable changed;
  std::deque<WsConnectionScript> scripts;
  std::shared_ptr<const WsResponder> responder;  // serves the connections without a script
  std::vector<WsConnectionRecord> connections;
  std::vector<std::weak_ptr<WsLive>> live;  // server thread only
};

struct LongPollState {
  LongPollState(boost::asio::any_io_executor io, std::int64_t hold) : executor(std::move(io)), hold_ms(hold) {}

  boost::asio::any_io_executor executor;
  std::int64_t hold_ms;
  std::mutex admit_mutex;  // guards admit, set from test threads
  Admission admit;
  std::deque<std::string> queued;                  // server thread only
  std::vector<boost::asio::steady_timer*> held;    // server thread only: the polls waiting
};

// Runs one upgraded connection to its end. `Stream` is a beast::tcp_stream or an ssl_stream over one.
template <class Stream>
boost::asio::awaitable<void> serve_websocket(Stream stream, HttpRequest request, std::shared_ptr<WsEndpointState> endpoint);

// The refusal of a poll by the endpoint's admission, if it has one and refuses.
std::optional<ComputedReply> admit_poll(LongPollState& poll, const RecordedRequest& request);

// Holds a poll until a message is queued or the hold ends (the endpoint's, or the shorter one the
// request asks with "wait=<seconds>"); the answer's body.
boost::asio::awaitable<std::string> hold_poll(std::shared_ptr<LongPollState> poll, const RecordedRequest& request);

}  // namespace qv::testing::detail
