// control_channel/src/long_poll.cpp - long-poll mode: polls, batched posts, the WebSocket retry.
#include <limits>
#include <utility>

#include <boost/asio/this_coro.hpp>

#include "client_core.hpp"
#include "qv/async/select.hpp"
#include "qv/control_channel/envelope.hpp"
#include "spawned.hpp"

namespace qv::control_channel {
namespace {

using Messages = std::vector<ServerMessage>;

// A poll or post and the token it was sent with (a refused token must be known as such).
struct CallOutcome {
  std::expected<Messages, ControlCallError> result;
  std::optional<std::string> token;
};

using AttemptResult = std::expected<std::unique_ptr<WsSocket>, WsError>;

boost::asio::awaitable<CallOutcome> do_poll(std::shared_ptr<Core> core) {
  std::expected<std::string, SessionError> token = co_await current_token(*core, false);
  if (!token) co_return CallOutcome{std::unexpected(ControlCallError(token.error())), std::nullopt};
  std::expected<Messages, ControlApiError> polled = co_await core->parts.api->poll(*token, kPollWaitS);
  if (!polled) co_return CallOutcome{std::unexpected(ControlCallError(std::move(polled.error()))), *token};
  co_return CallOutcome{std::move(*polled), *token};
}

boost::asio::awaitable<CallOutcome> do_post(Core& core, const std::vector<OutboundMessage>& messages) {
  std::vector<std::string> envelopes;
  for (const OutboundMessage& message : messages) {
    auto text = encode_outbound(message);
    if (!text) {
      kControlLog.error("control.encode_failed", {{"kind", kind(message)}, {"error", text.error().display()}});
      continue;
    }
    envelopes.push_back(std::move(*text));
  }
  std::expected<std::string, SessionError> token = co_await current_token(core, false);
  if (!token) co_return CallOutcome{std::unexpected(ControlCallError(token.error())), std::nullopt};
  std::expected<Messages, ControlApiError> posted = co_await core.parts.api->post_messages(*token, std::move(envelopes));
  if (!posted) co_return CallOutcome{std::unexpected(ControlCallError(std::move(posted.error()))), *token};
  co_return CallOutcome{std::move(*posted), *token};
}

boost::asio::awaitable<AttemptResult> ws_retry_attempt(std::shared_ptr<Core> core) {
  std::expected<std::string, SessionError> token = co_await current_token(*core, false);
  if (!token) co_return std::unexpected(WsError::network(token.error().display()));
  AttemptResult attempt = co_await ws_connect(core, std::move(*token));
  co_return attempt;
}

// A failed poll or hello post. Ends the mode (revoked or shut down) or says to go on.
boost::asio::awaitable<std::optional<LongPollEnd>> long_poll_failure(Core& core, const CallOutcome& failed) {
  const ControlCallError& error = failed.result.error();
  kControlLog.warn("control.longpoll.failed", {{"error", debug_text(error)}});
  if (const auto* session = std::get_if<SessionError>(&error)) {
    if (session->kind == SessionError::Kind::SessionEnded) co_return LongPollEnd(Revoked{});
  } else if (const auto& api = std::get<ControlApiError>(error); api.kind == ControlApiError::Kind::Http && api.status == 401) {
    std::expected<std::string, SessionError> token = co_await current_token(core, true);
    if (!token && token.error().kind == SessionError::Kind::SessionEnded) co_return LongPollEnd(Revoked{});
    if (first_refusal(core, failed.token)) co_return std::nullopt;
  }
  std::optional<ShutdownCommand> stop = co_await backoff_wait(core);
  if (stop) co_return LongPollEnd(std::move(*stop));
  co_return std::nullopt;
}

void deliver_all(Core& core, Messages messages) {
  for (ServerMessage& message : messages) deliver_inbound(core, std::move(message));
}

}  // namespace

boost::asio::awaitable<LongPollEnd> long_poll_mode(std::shared_ptr<Core> core) {
  Core& c = *core;
  const auto& config = c.parts.config;
  const auto executor = co_await boost::asio::this_coro::executor;
  const std::int64_t entered = c.clock.mono_ms();
  std::int64_t next_retry = entered + config.ws_retry_interval_ms;
  std::int64_t next_beat = entered + config.heartbeat_interval_ms;
  bool hello_pending = true;
  kControlLog.info("control.longpoll.started");

  std::optional<Spawned<CallOutcome>> poll;
  std::optional<Spawned<AttemptResult>> attempt;
  // Watched in place of the attempt while none runs; its sender is kept, so it never fires.
  auto idle = async::bounded<AttemptResult>(1);

  for (;;) {
    while (hello_pending) {
      std::vector<OutboundMessage> hello;
      hello.emplace_back(build_hello(c));
      CallOutcome posted = co_await do_post(c, hello);
      if (posted.result) {
        hello_pending = false;
        log_sent("hello");
        deliver_all(c, std::move(*posted.result));
        publish_status(c, ConnectionStatus{ConnectionStatus::Kind::ConnectedLongPoll, 0});
        break;
      }
      std::optional<LongPollEnd> ended = co_await long_poll_failure(c, posted);
      if (ended) co_return std::move(*ended);
    }
    if (!poll) poll.emplace(spawn_into(executor, do_poll(core)));

    const std::int64_t wake = attempt ? next_beat : std::min(next_beat, next_retry);
    auto& attempt_rx = attempt ? attempt->result() : idle.second;
    auto picked = co_await async::select(poll->result(), c.queue, attempt_rx, async::Deadline{c.clock, wake});

    std::vector<OutboundMessage> batch;
    std::optional<ShutdownCommand> kept;
    if (picked.index() == 0) {
      std::optional<CallOutcome> polled = std::move(std::get<0>(picked));
      poll.reset();
      if (!polled) continue;  // the poll task was cancelled: start another
      if (polled->result) {
        c.backoff.reset();
        publish_status(c, ConnectionStatus{ConnectionStatus::Kind::ConnectedLongPoll, 0});
        deliver_all(c, std::move(*polled->result));
        continue;
      }
      std::optional<LongPollEnd> ended = co_await long_poll_failure(c, *polled);
      if (ended) co_return std::move(*ended);
      continue;
    }
    if (picked.index() == 1) {
      std::optional<ClientCommand> command = std::move(std::get<1>(picked));
      if (!command) co_return LongPollEnd(ShutdownCommand{async::bounded<bool>(1).first});
      if (auto* stop = std::get_if<ShutdownCommand>(&*command)) co_return LongPollEnd(std::move(*stop));
      batch.push_back(std::move(std::get<OutboundMessage>(*command)));
      while (batch.size() < kPostBatch) {
        std::optional<ClientCommand> more = c.queue.try_recv();
        if (!more) break;
        if (auto* stop = std::get_if<ShutdownCommand>(&*more)) {
          kept = std::move(*stop);
          break;
        }
        batch.push_back(std::move(std::get<OutboundMessage>(*more)));
      }
    } else if (picked.index() == 2) {
      std::optional<AttemptResult> tried = std::move(std::get<2>(picked));
      attempt.reset();
      if (tried && *tried) {
        kControlLog.info("control.longpoll.ws_restored");
        co_return LongPollEnd(std::move(**tried));
      }
      kControlLog.debug("control.longpoll.ws_retry_failed",
                 {{"error", tried ? tried->error().debug() : std::string("Network(abandoned)")}});
      continue;
    } else {
      const std::int64_t now = c.clock.mono_ms();
      if (!attempt && now >= next_retry) {
        next_retry += config.ws_retry_interval_ms;
        attempt.emplace(spawn_into(executor, ws_retry_attempt(core)));
      }
      if (now < next_beat) continue;
      next_beat += config.heartbeat_interval_ms;
      batch.emplace_back(build_summary(c));
    }

    CallOutcome posted = co_await do_post(c, batch);
    if (posted.result) {
      for (const OutboundMessage& message : batch) log_sent(kind(message));
      deliver_all(c, std::move(*posted.result));
    } else {
      hello_pending = true;
      set_aside_all(c, std::move(batch));
    }
    if (kept) co_return LongPollEnd(std::move(*kept));
  }
}

}  // namespace qv::control_channel
