// local_api/overlay_ws.cpp - "/v1/overlays/{id}/ws": an overlay page's stream of snapshots.
#include <chrono>
#include <limits>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include "qv/async/notify.hpp"
#include "qv/async/select.hpp"
#include "qv/local_api/envelope.hpp"
#include "qv/local_api/events_ws.hpp"
#include "qv/local_api/middleware.hpp"
#include "qv/local_api/overlay_snapshot.hpp"
#include "qv/local_api/state.hpp"
#include "overlay_routes.hpp"
#include "saturating.hpp"
#include "upgrade_stream_impl.hpp"

namespace qv::local_api {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using Ws = websocket::stream<beast::tcp_stream>;

constexpr auto kAsTuple = asio::as_tuple(asio::use_awaitable);
constexpr std::int64_t kCloseGraceMs = 10'000;

// What the session and its two helper tasks share.
struct Shared {
  explicit Shared(beast::tcp_stream stream) : ws(std::move(stream)) {}
  Ws ws;
  async::Notify page_gone;  // the reader ended: a Close frame, a read error or the end of the stream
  async::Notify changed;    // the overlay runtime changed, folded over 250 ms
  async::Notify watch_closed;
  bool ended = false;        // the session is over; the helpers stop
  bool reader_ended = false;  // set with `page_gone`, which the session may already have taken
  asio::cancellation_signal stop_watch;  // ends the watch task's wait when the session is over
};

// Discards every frame the page sends; Beast answers pings and close frames on its own.
asio::awaitable<void> read_loop(std::shared_ptr<Shared> shared) {
  beast::flat_buffer buffer;
  for (;;) {
    auto [error, read] = co_await shared->ws.async_read(buffer, kAsTuple);
    if (error) break;
    buffer.consume(buffer.size());
  }
  shared->reader_ended = true;
  shared->page_gone.notify();
}

// Turns the watch channel into one wake-up per 250 ms burst of changes; cancelled when the session ends.
asio::awaitable<void> watch_loop(std::shared_ptr<Shared> shared, async::WatchReceiver<std::uint64_t> watch,
                                 std::shared_ptr<async::Clock> clock) {
  while (!shared->ended) {
    std::optional<std::uint64_t> version = co_await watch.changed();
    if (!version) {
      shared->watch_closed.notify();
      co_return;
    }
    co_await clock->sleep_until(sat_add(clock->mono_ms(), kOverlayFoldMs));
    static_cast<void>(watch.get());  // the versions of the burst count as seen
    if (!shared->ended) shared->changed.notify();
  }
}

class Session {
 public:
  Session(LocalApiState& state, std::uint32_t id, std::shared_ptr<Shared> shared)
      : state_(state), id_(id), shared_(std::move(shared)), clock_(*state.ports.clock) {}

  asio::awaitable<void> run() {
    async::BroadcastReceiver<HubMessage> hub = state_.hub.subscribe();
    next_ping_ = sat_add(clock_.mono_ms(), kOverlayPingMs);
    for (;;) {
      if (!co_await send_snapshot()) co_return;
      const std::int64_t wake = timer_deadline_ ? std::min(*timer_deadline_, next_ping_) : next_ping_;
      const auto woke = co_await async::select(hub, shared_->page_gone, shared_->watch_closed, shared_->changed,
                                               async::Deadline{clock_, wake});
      switch (woke.index()) {
        case 0: {
          const auto& item = std::get<0>(woke);
          const auto* message = std::get_if<HubMessage>(&item);
          if (std::holds_alternative<async::Closed>(item) || (message && std::holds_alternative<hub::Shutdown>(*message))) {
            co_await close(1001, "going_away");
            co_return;
          }
          break;
        }
        case 1:
        case 2:
          co_return;
        case 3:
          break;
        default:
          if (clock_.mono_ms() >= next_ping_) {
            next_ping_ = sat_add(clock_.mono_ms(), kOverlayPingMs);
            auto [error] = co_await shared_->ws.async_ping({}, kAsTuple);
            if (error) co_return;
          }
          break;
      }
    }
  }

 private:
  // Sends the snapshot when it differs from the last one and sets the next timer wake-up; false
  // when the session is over.
  asio::awaitable<bool> send_snapshot() {
    std::optional<json::Value> snapshot = overlay_snapshot(state_, id_);
    if (!snapshot) {
      co_await close(4404, "overlay_not_found");
      co_return false;
    }
    std::string text = json::to_text(*snapshot);
    if (text != last_text_) {
      shared_->ws.text(true);
      auto [error, written] = co_await shared_->ws.async_write(asio::buffer(text), kAsTuple);
      if (error) co_return false;
      last_text_ = std::move(text);
    }
    timer_deadline_.reset();
    if (const std::optional<std::int64_t> ends_at = state_.overlay_ops->earliest_timer_end(id_)) {
      const std::int64_t left = std::max<std::int64_t>(0, sat_sub(*ends_at, clock_.now_ms()));
      timer_deadline_ = sat_add(sat_add(clock_.mono_ms(), left), kOverlayTimerSlackMs);
    }
    co_return true;
  }

  asio::awaitable<void> close(std::uint16_t code, std::string reason) {
    websocket::close_reason why;
    why.code = code;
    why.reason = std::move(reason);
    static_cast<void>(co_await shared_->ws.async_close(why, kAsTuple));
  }

  LocalApiState& state_;
  std::uint32_t id_;
  std::shared_ptr<Shared> shared_;
  async::Clock& clock_;
  std::string last_text_;
  std::int64_t next_ping_ = 0;
  std::optional<std::int64_t> timer_deadline_;
};

asio::awaitable<void> run_overlay_session(UpgradeStream upgraded, LocalApiState& state, std::uint32_t id) {
  auto& inside = upgraded.impl();
  auto shared = std::make_shared<Shared>(std::move(inside.stream));
  shared->ws.read_message_max(kWsMaxMessageBytes);
  shared->ws.set_option(websocket::stream_base::timeout{std::chrono::seconds(30), websocket::stream_base::none(), false});
  auto [accepted] = co_await shared->ws.async_accept(inside.request, kAsTuple);
  if (accepted) co_return;

  const auto executor = co_await asio::this_coro::executor;
  asio::co_spawn(executor, read_loop(shared), asio::detached);
  asio::co_spawn(executor, watch_loop(shared, state.overlay_ops->subscribe(), state.ports.clock),
                 asio::bind_cancellation_slot(shared->stop_watch.slot(), asio::detached));
  {
    Session session(state, id, shared);
    co_await session.run();
  }
  shared->ended = true;
  shared->stop_watch.emit(asio::cancellation_type::terminal);
  // The page has a moment to answer a close frame; then the socket closes, which ends the reader.
  async::Clock& clock = *state.ports.clock;
  if (!shared->reader_ended) {
    static_cast<void>(
        co_await async::select(shared->page_gone, async::Deadline{clock, sat_add(clock.mono_ms(), kCloseGraceMs)}));
  }
  beast::error_code ignored;
  beast::get_lowest_layer(shared->ws).socket().close(ignored);
}

}  // namespace

Handler overlay_ws_handler(LocalApiState& state) {
  return [&state](Request& request, const PathParams& params) -> boost::asio::awaitable<Response> {
    std::expected<std::uint32_t, Response> id = overlay_id_param(params);
    if (!id) co_return std::move(id.error());
    const std::string* upgrade = request.header("upgrade");
    if (upgrade == nullptr || !header_name_equals(*upgrade, "websocket")) {
      co_return error_response(LocalApiError::validation({{"Upgrade", "required", "websocket"}}));
    }
    const CorsPolicy policy{state.port.load(), state.overlay_cdn_origin};
    if (!overlay_origin_allowed(policy, request.header("origin"))) {
      json::Value body = {{"error", error_object(LocalApiError::origin_forbidden())}};
      body["error"]["details"] = {{"reason", "origin_not_allowed"}};
      co_return json_response(403, body);
    }
    if (!overlay_snapshot(state, *id)) co_return overlay_not_found();
    Response response;
    response.upgrade = [&state, overlay = *id](UpgradeStream upgraded) -> boost::asio::awaitable<void> {
      co_await run_overlay_session(std::move(upgraded), state, overlay);
    };
    co_return response;
  };
}

}  // namespace qv::local_api
