// control_channel/src/client.cpp - the run loop: WebSocket attempts, sessions, long-poll, backoff.
#include "qv/control_channel/client.hpp"

#include <utility>

#include <boost/asio/this_coro.hpp>

#include "client_core.hpp"
#include "qv/async/select.hpp"
#include "spawned.hpp"

namespace qv::control_channel {
namespace {

constexpr std::int64_t kShutdownWaitMs = 5'000;
constexpr std::uint16_t kCloseTokenRefused = 4001;
constexpr std::uint16_t kCloseRevoked = 4003;

// What a pass of the run loop ended with.
struct Pass {
  enum class Kind : std::uint8_t { RetryNow, RetryLater, Revoked, ShutDown };
  Kind kind = Kind::RetryLater;
  bool force_refresh = false;
  bool was_connected = false;      // a WebSocket session had been open
  bool counts_as_failure = true;   // adds to the WebSocket failure count
  std::int64_t lived_ms = 0;
  std::optional<ShutdownCommand> shutdown;
};

Pass later(bool force = false) { return Pass{Pass::Kind::RetryLater, force, false, true, 0, std::nullopt}; }
Pass revoked() { return Pass{Pass::Kind::Revoked, false, false, false, 0, std::nullopt}; }
Pass shut_down(std::optional<ShutdownCommand> stop) {
  return Pass{Pass::Kind::ShutDown, false, false, false, 0, std::move(stop)};
}

// A refused token retries at once the first time and waits out the backoff after that.
Pass refused(Core& core, const std::optional<std::string>& token, bool counts) {
  if (first_refusal(core, token)) return Pass{Pass::Kind::RetryNow, true, false, false, 0, std::nullopt};
  return Pass{Pass::Kind::RetryLater, true, false, counts, 0, std::nullopt};
}

Pass map_session_end(Core& core, SessionEnd ended, const std::optional<std::string>& token) {
  if (ended.lived_ms > core.parts.config.stable_after_ms) core.retried_token.reset();
  Pass pass;
  if (ended.kind == SessionEnd::Kind::ShutDown) return shut_down(std::move(ended.shutdown));
  if (ended.kind == SessionEnd::Kind::Closed && ended.close_code == kCloseRevoked) return revoked();
  if (ended.kind == SessionEnd::Kind::Closed && ended.close_code == kCloseTokenRefused) {
    pass = refused(core, token, false);
  } else {
    pass = later();
  }
  pass.was_connected = true;
  pass.lived_ms = ended.lived_ms;
  return pass;
}

std::optional<std::string> last_token(Core& core) {
  std::lock_guard lock(core.token_mutex);
  return core.last_token;
}

// One WebSocket attempt raced against the queue, and the session when it connects.
boost::asio::awaitable<Pass> websocket_pass(std::shared_ptr<Core> core) {
  Core& c = *core;
  publish_status(c, ConnectionStatus{ConnectionStatus::Kind::Connecting, 0});
  const bool force = std::exchange(c.force_refresh, false);
  std::expected<std::string, SessionError> token = co_await current_token(c, force);
  if (!token) {
    if (token.error().kind == SessionError::Kind::SessionEnded) co_return revoked();
    co_return later();
  }
  const auto executor = co_await boost::asio::this_coro::executor;
  auto attempt = spawn_into(executor, ws_connect(core, *token));
  std::optional<std::expected<std::unique_ptr<WsSocket>, WsError>> connected;
  for (;;) {
    auto picked = co_await async::select(attempt.result(), c.queue);
    if (picked.index() == 0) {
      connected = std::move(std::get<0>(picked));
      break;
    }
    std::optional<ClientCommand> command = std::move(std::get<1>(picked));
    if (!command) co_return shut_down(std::nullopt);
    if (auto* stop = std::get_if<ShutdownCommand>(&*command)) co_return shut_down(std::move(*stop));
    set_aside(c, std::move(std::get<OutboundMessage>(*command)));
  }
  if (!connected) co_return later();
  if (!*connected) {
    const WsError& error = connected->error();
    if (error.kind == WsError::Kind::Http && error.status == 401) co_return later(true);
    if (error.kind == WsError::Kind::Closed && error.close_code == kCloseRevoked) co_return revoked();
    if (error.kind == WsError::Kind::Closed && error.close_code == kCloseTokenRefused) {
      co_return refused(c, *token, false);
    }
    kControlLog.warn("control.connect_failed", {{"error", error.debug()}});
    co_return later();
  }
  SessionEnd ended = co_await ws_session(c, std::move(**connected));
  co_return map_session_end(c, std::move(ended), *token);
}

boost::asio::awaitable<Pass> long_poll_pass(std::shared_ptr<Core> core) {
  LongPollEnd ended = co_await long_poll_mode(core);
  if (std::holds_alternative<Revoked>(ended)) co_return revoked();
  if (auto* stop = std::get_if<ShutdownCommand>(&ended)) co_return shut_down(std::move(*stop));
  core->ws_failures = 0;
  const std::optional<std::string> token = last_token(*core);
  SessionEnd session = co_await ws_session(*core, std::move(std::get<std::unique_ptr<WsSocket>>(ended)));
  co_return map_session_end(*core, std::move(session), token);
}

void finish(Core& c, Pass pass) {
  c.queue.close();  // later sends fail, and a later shutdown returns at once
  std::vector<OutboundMessage> left;
  while (std::optional<ClientCommand> command = c.queue.try_recv()) {
    if (auto* message = std::get_if<OutboundMessage>(&*command)) left.push_back(std::move(*message));
  }
  set_aside_all(c, std::move(left));
  if (pass.kind == Pass::Kind::Revoked) {
    kControlLog.warn("control.session_revoked");
    publish_status(c, ConnectionStatus{ConnectionStatus::Kind::SessionRevoked, 0});
    return;
  }
  kControlLog.info("control.shutdown");
  if (pass.shutdown) static_cast<void>(pass.shutdown->ack.try_send(true));
}

boost::asio::awaitable<void> run_loop(std::shared_ptr<Core> core) {
  Core& c = *core;
  for (;;) {
    Pass pass;
    if (c.ws_failures <= 2) {
      pass = co_await websocket_pass(core);
    } else {
      pass = co_await long_poll_pass(core);
    }
    if (pass.kind == Pass::Kind::Revoked || pass.kind == Pass::Kind::ShutDown) {
      finish(c, std::move(pass));
      co_return;
    }
    c.force_refresh = pass.force_refresh;
    if (pass.kind == Pass::Kind::RetryNow) continue;
    if (pass.was_connected) {
      c.ws_failures = 0;
    } else if (pass.counts_as_failure) {
      ++c.ws_failures;
    }
    if (pass.lived_ms > c.parts.config.stable_after_ms) c.backoff.reset();
    std::optional<ShutdownCommand> stop = co_await backoff_wait(c);
    if (stop) {
      finish(c, shut_down(std::move(stop)));
      co_return;
    }
  }
}

}  // namespace

bool ClientHandle::send(OutboundMessage message) {
  return queue_.try_send(ClientCommand(std::move(message))) == async::TrySend::Sent;
}

boost::asio::awaitable<void> ClientHandle::shutdown() {
  auto [ack_tx, ack_rx] = async::bounded<bool>(1);
  if (queue_.try_send(ClientCommand(ShutdownCommand{std::move(ack_tx)})) != async::TrySend::Sent) co_return;
  auto acknowledged = co_await async::select(ack_rx, async::Deadline{*clock_, clock_->mono_ms() + kShutdownWaitMs});
  static_cast<void>(acknowledged);
}

ControlClient::ControlClient(ClientParts parts) {
  auto [tx, rx] = async::unbounded<ClientCommand>();
  core_ = std::make_shared<Core>(std::move(parts), std::move(rx));
  queue_.emplace(std::move(tx));
}

ClientHandle ControlClient::handle() const { return ClientHandle(*queue_, core_->status_rx, core_->clock); }

boost::asio::awaitable<void> ControlClient::run() { return run_loop(core_); }

}  // namespace qv::control_channel
