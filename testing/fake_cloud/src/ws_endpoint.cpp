// fake_cloud/src/ws_endpoint.cpp - scripted WebSocket connections and held long-poll answers.
//
// A WebSocket connection is two coroutines on the server thread: the reader records what the agent
// sends and, at the agent's hello, queues the script's frames; the writer sends whatever is queued
// (script frames, pushed texts, a close), one write at a time.
#include "ws_endpoint.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <exception>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "qv/testing/fake_cloud.hpp"
#include "script.hpp"

namespace qv::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

using detail::kAsTuple;
// Sent as one text frame when a script sets `answer_hello`. The adjacent raw literals join into a
// single JSON text, and its time is fixed, so the frame is the same in every run.
constexpr const char* kServerHello =
    R"({"v":1,"type":"hello","id":"srv-hello","data":{"server_time":"2026-01-01T00:00:00Z",)"
    R"("config_versions":{},"roblox_sessions":[]}})";

// Server thread: queues one frame and wakes the writer.
void enqueue(detail::WsLive& live, detail::WsLive::Outgoing item) {
  // Once the reader has seen the connection end, new frames are dropped. The cancel below does
  // nothing when the writer is busy with a write; no wake-up is lost, because the writer checks
  // `out` again before it waits.
  if (live.done) return;
  live.out.push_back(std::move(item));
  live.wake.cancel();
}

// Server thread: every open connection past its hello exchange.
template <class Visit>
void each_open(detail::WsEndpointState& endpoint, Visit visit) {
  // A connection that has ended leaves an expired weak pointer, which is skipped. One that has not
  // sent its first text is skipped too, so a push made before then is not kept for it.
  for (const auto& weak : endpoint.live) {
    if (auto live = weak.lock(); live && live->greeted) visit(*live);
  }
}

}  // namespace

// Names compare without regard to case, and the first match wins when a header is repeated.
std::optional<std::string> WsConnectionRecord::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (beast::iequals(key, name)) return value;
  }
  return std::nullopt;
}

// Each connection takes one script from the front, so scripts are used in the order they were
// added. A connection that finds one here does not use the responder.
void WsEndpoint::script(WsConnectionScript next) {
  std::lock_guard lock(state_->mutex);
  state_->scripts.push_back(std::move(next));
}

// Returns before anything is sent: the frame is queued when the server thread runs the posted
// work. The captured `state_` keeps the endpoint's state alive until then, and every connection
// gets its own copy of the text.
void WsEndpoint::push(std::string text) {
  asio::post(state_->executor, [state = state_, text = std::move(text)] {
    each_open(*state, [&](detail::WsLive& live) { enqueue(live, text); });
  });
}

// The responder is replaced as a whole, never changed in place. A connection picks up its pointer
// at the start, so those already open keep the old one and only later ones see the new.
void WsEndpoint::respond_with(WsResponder responder) {
  std::lock_guard lock(state_->mutex);
  state_->responder = std::make_shared<const WsResponder>(std::move(responder));
}

// The close travels through the same queue as the texts, so a text pushed before it still goes out
// first.
void WsEndpoint::close_all(std::uint16_t code, std::string reason) {
  asio::post(state_->executor, [state = state_, code, reason = std::move(reason)] {
    each_open(*state, [&](detail::WsLive& live) { enqueue(live, std::pair{code, reason}); });
  });
}

std::vector<WsConnectionRecord> WsEndpoint::connections() const {
  std::lock_guard lock(state_->mutex);
  return state_->connections;
}

// `done` runs with the state's mutex held, so it must not call back into this endpoint's
// `connections()` or `script()`, which take the same mutex. At the time limit the result is
// whatever `done` says then.
bool WsEndpoint::wait_for(const std::function<bool(const std::vector<WsConnectionRecord>&)>& done,
                          std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, limit, [&] { return done(state_->connections); });
}

// The message is queued first, then all held polls are woken. The first to resume takes every
// queued message; the others find the queue empty and answer with an empty list.
void LongPollEndpoint::push(std::string envelope) {
  asio::post(state_->executor, [state = state_, envelope = std::move(envelope)] {
    state->queued.push_back(envelope);
    for (asio::steady_timer* timer : state->held) timer->cancel();
  });
}

void LongPollEndpoint::admit_with(Admission admit) {
  std::lock_guard lock(state_->admit_mutex);
  state_->admit = std::move(admit);
}

namespace detail {
namespace {

// Changes the record of connection `index` under the lock and wakes the waiters.
template <class Change>
void update(WsEndpointState& endpoint, std::size_t index, Change change) {
  // An index is used and not a reference, because `connections` grows with each new connection and
  // may move its elements. Records are only appended, so an index stays valid.
  std::lock_guard lock(endpoint.mutex);
  change(endpoint.connections[index]);
  endpoint.changed.notify_all();
}

// Ends in three ways: the queue is empty and the connection is done, a write fails, or a close was
// sent. `done` is checked only on an empty queue, so frames queued earlier are still tried.
template <class Ws>
asio::awaitable<void> write_queued(std::shared_ptr<Ws> ws, std::shared_ptr<WsLive> live) {
  for (;;) {
    while (live->out.empty()) {
      if (live->done) co_return;
      // This expiry is never reached, so only a cancel ends the wait. The loop then looks at the
      // queue and `done` again, which is why the result can be ignored.
      live->wake.expires_at(asio::steady_timer::time_point::max());
      auto [woken] = co_await live->wake.async_wait(kAsTuple);  // cancelled when a frame is queued
      static_cast<void>(woken);
    }
    // Moved out of the queue into this coroutine's frame: the write refers to the text's memory
    // while suspended, and `out` may change meanwhile.
    WsLive::Outgoing item = std::move(live->out.front());
    live->out.pop_front();
    if (const auto* text = std::get_if<std::string>(&item)) {
      ws->text(true);
      auto [ec, written] = co_await ws->async_write(asio::buffer(*text), kAsTuple);
      if (ec) co_return;
      continue;
    }
    // A close is the last frame; anything queued behind it is not sent.
    const auto& [code, reason] = std::get<std::pair<std::uint16_t, std::string>>(item);
    const websocket::close_reason frame(static_cast<websocket::close_code>(code), reason);
    auto [ec] = co_await ws->async_close(frame, kAsTuple);
    static_cast<void>(ec);
    co_return;
  }
}

// The agent's hello arrived: the script's frames go out in their order.
void queue_script(WsLive& live, const WsConnectionScript& script) {
  // With `before_hello` {"a"}, `answer_hello` set and `after_hello` {"b"}, the agent reads "a",
  // the server hello, "b". Nothing here suspends, so the writer cannot run in between, and a later
  // push lands behind the whole script.
  for (const auto& text : script.before_hello) enqueue(live, text);
  if (script.answer_hello) enqueue(live, std::string(kServerHello));
  for (const auto& text : script.after_hello) enqueue(live, text);
  if (script.close_after) enqueue(live, *script.close_after);
  live.greeted = true;
}

}  // namespace

template <class Stream>
asio::awaitable<void> serve_websocket(Stream stream, HttpRequest request, std::shared_ptr<WsEndpointState> endpoint) {
  WsConnectionScript script;
  std::shared_ptr<const WsResponder> responder;
  std::size_t index = 0;
  RecordedRequest handshake{"GET", std::string(request.target()), {}, {}, 0};
  for (const auto& field : request) handshake.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  {
    // Choosing the script and adding the record happen under one lock. The record is added before
    // admission, so refused connections count in `connections()` as well.
    std::lock_guard lock(endpoint->mutex);
    if (!endpoint->scripts.empty()) {
      script = std::move(endpoint->scripts.front());
      endpoint->scripts.pop_front();
    } else {
      responder = endpoint->responder;
    }
    WsConnectionRecord record;
    record.target = handshake.target;
    record.headers = handshake.headers;
    endpoint->connections.push_back(std::move(record));
    index = endpoint->connections.size() - 1;
    endpoint->changed.notify_all();
  }
  std::string refusal_body = R"({"error":{"code":"REFUSED"}})";
  // Only a connection without a script has a responder here, so scripted ones skip this admission.
  // The call is made outside the lock.
  if (responder && responder->admit) {
    if (std::optional<ComputedReply> refused = responder->admit(handshake)) {
      script.refuse_status = refused->status;
      refusal_body = std::move(refused->body);
    }
  }
  if (script.refuse_status) {
    http::response<http::string_body> refusal(static_cast<http::status>(*script.refuse_status), request.version());
    refusal.set(http::field::content_type, "application/json");
    refusal.body() = std::move(refusal_body);
    refusal.prepare_payload();
    auto [ec, written] = co_await http::async_write(stream, refusal, kAsTuple);
    static_cast<void>(ec);
    update(*endpoint, index, [](WsConnectionRecord& r) { r.closed = true; });
    co_return;
  }
  // An open WebSocket may stay silent for long, so a deadline still set on the TCP stream must not
  // cut it.
  beast::get_lowest_layer(stream).expires_never();
  // Shared by reader and writer, since either coroutine may finish first.
  auto ws = std::make_shared<websocket::stream<Stream>>(std::move(stream));
  auto [accept_error] = co_await ws->async_accept(request, kAsTuple);
  if (accept_error) {
    update(*endpoint, index, [](WsConnectionRecord& r) { r.closed = true; });
    co_return;
  }
  auto live = std::make_shared<WsLive>(endpoint->executor);
  endpoint->live.push_back(live);
  asio::co_spawn(endpoint->executor, write_queued(ws, live), [](const std::exception_ptr&) {});
  for (;;) {
    beast::flat_buffer buffer;
    auto [read_error, bytes] = co_await ws->async_read(buffer, kAsTuple);
    if (read_error) {
      // Without the cancel the writer would wait for ever and keep the stream alive. The code and
      // reason are recorded only if the peer's close frame carried a code; a dropped connection
      // just gets `closed`.
      const auto reason = ws->reason();
      live->done = true;
      live->wake.cancel();
      update(*endpoint, index, [&](WsConnectionRecord& r) {
        if (read_error == websocket::error::closed && reason.code != websocket::close_code::none) {
          r.close_code = static_cast<std::uint16_t>(reason.code);
          r.close_reason = std::string(reason.reason.c_str());
        }
        r.closed = true;
      });
      co_return;
    }
    const std::string text = beast::buffers_to_string(buffer.data());
    update(*endpoint, index, [&](WsConnectionRecord& r) { r.received.push_back(text); });
    // A responder answers every text, the first included, and no script frames or server hello are
    // sent. Otherwise the first text, whatever it says, starts the script, and later texts are
    // only recorded.
    if (responder) {
      for (std::string& reply : responder->answer(text)) enqueue(*live, std::move(reply));
      live->greeted = true;
      continue;
    }
    if (!live->greeted) queue_script(*live, script);
  }
}

// The template is defined in this source file, so each stream type callers use must be
// instantiated here or linking fails.
template asio::awaitable<void> serve_websocket(beast::tcp_stream, HttpRequest, std::shared_ptr<WsEndpointState>);
template asio::awaitable<void> serve_websocket(beast::ssl_stream<beast::tcp_stream>, HttpRequest,
                                               std::shared_ptr<WsEndpointState>);

std::optional<ComputedReply> admit_poll(LongPollState& poll, const RecordedRequest& request) {
  Admission admit;
  {
    // The function is copied under the lock and called after it is released, so it may take its
    // time or call `admit_with` itself without a deadlock.
    std::lock_guard lock(poll.admit_mutex);
    admit = poll.admit;
  }
  if (!admit) return std::nullopt;
  return admit(request);
}

namespace {

// The hold a poll asks for with "wait=<seconds>" in its query, in milliseconds.
std::optional<std::int64_t> asked_wait_ms(const RecordedRequest& request) {
  // "/poll?token=good&wait=2" gives 2000. Parsing stops at the first character that is not a
  // digit, so parameters may follow; a missing, empty or negative number gives none, and the
  // endpoint's own hold applies.
  const std::size_t at = request.target.find("wait=", request.target.find('?'));
  if (request.target.find('?') == std::string::npos || at == std::string::npos) return std::nullopt;
  std::int64_t seconds = 0;
  const char* begin = request.target.data() + at + 5;
  const char* end = request.target.data() + request.target.size();
  if (std::from_chars(begin, end, seconds).ec != std::errc() || seconds < 0) return std::nullopt;
  return seconds * 1000;
}

}  // namespace

asio::awaitable<std::string> hold_poll(std::shared_ptr<LongPollState> poll, const RecordedRequest& request) {
  if (poll->queued.empty()) {
    // The request can only shorten the hold: with 10000 ms, "wait=0" gives 0 and "wait=60" still
    // gives 10000.
    const std::int64_t hold_ms = std::min(poll->hold_ms, asked_wait_ms(request).value_or(poll->hold_ms));
    asio::steady_timer timer(poll->executor, std::chrono::milliseconds(hold_ms));
    poll->held.push_back(&timer);
    auto [woken] = co_await timer.async_wait(kAsTuple);  // expired, or cancelled by a push
    static_cast<void>(woken);
    // `held` points at a timer local to this coroutine, so the pointer must be gone before the
    // coroutine ends, or a later push would cancel a dead timer.
    std::erase(poll->held, &timer);
  }
  std::string body = R"({"messages":[)";
  // Envelopes are joined as they are, without quoting, so each must already be JSON. Two of them
  // give {"messages":[a,b]}, and none gives an empty list.
  for (std::size_t i = 0; !poll->queued.empty(); ++i) {
    if (i > 0) body += ',';
    body += poll->queued.front();
    poll->queued.pop_front();
  }
  body += "]}";
  co_return body;
}

}  // namespace detail

}  // namespace qv::testing
