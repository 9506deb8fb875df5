// control_channel/src/client_core.cpp - the routines the run loop and both transports share.
#include "client_core.hpp"

#include <algorithm>
#include <limits>
#include <set>
#include <utility>

#include "qv/async/select.hpp"

namespace qv::control_channel {

Core::Core(ClientParts p, async::QueueReceiver<ClientCommand> rx)
    : parts(std::move(p)),
      clock(*parts.clock),
      queue(std::move(rx)),
      status_tx(async::watch<ConnectionStatus>(ConnectionStatus{}).first),
      status_rx(status_tx.subscribe()),
      backoff(parts.config.jitter_seed),
      ws_failures(parts.config.start_with_long_poll ? 3 : 0) {}

boost::asio::awaitable<std::expected<std::string, SessionError>> current_token(Core& core, bool force) {
  std::expected<std::string, SessionError> token = co_await core.parts.tokens->access_token();
  if (!token) co_return token;
  if (force) {
    bool same = false;
    {
      std::lock_guard lock(core.token_mutex);
      same = core.last_token && *core.last_token == *token;
    }
    if (same) {
      std::expected<std::string, SessionError> refreshed = co_await core.parts.tokens->refresh_access_token();
      if (!refreshed) co_return refreshed;
      token = std::move(refreshed);
    }
  }
  std::lock_guard lock(core.token_mutex);
  core.last_token = *token;
  co_return token;
}

bool first_refusal(Core& core, const std::optional<std::string>& token) {
  if (token && core.retried_token == token) return false;
  core.retried_token = token;
  return true;
}

void deliver_inbound(Core& core, ServerMessage message) {
  if (const auto* unknown = std::get_if<UnknownMessage>(&message)) {
    kControlLog.warn("control.message.unknown_type", {{"kind", unknown->type}});
    return;
  }
  core.parts.inbound.send(std::move(message));
}

void log_sent(std::string_view kind) { kControlLog.debug("control.send", {{"kind", kind}}); }

Hello build_hello(Core& core) {
  Hello hello = core.parts.summaries->hello();
  // The map is ordered by game id: dropping from the end keeps the smallest ids.
  while (hello.config_versions.size() > kMaxListed) hello.config_versions.erase(std::prev(hello.config_versions.end()));
  return hello;
}

Summary build_summary(Core& core) {
  Summary summary = core.parts.summaries->summary();
  std::vector<Uuid> unique;
  std::set<Uuid> seen;
  for (const Uuid& id : summary.game_ids) {
    if (unique.size() == kMaxListed) break;
    if (seen.insert(id).second) unique.push_back(id);
  }
  summary.game_ids = std::move(unique);
  if (!summary.live_id) {
    summary.counters.reset();
    summary.counters_absent = true;
  }
  return summary;
}

void publish_status(Core& core, ConnectionStatus status) {
  if (core.status_tx.get() == status) return;
  kControlLog.info("control.status", {{"status", status.debug()}});
  core.status_tx.send(status);
}

void set_aside(Core& core, OutboundMessage message) {
  if (is_lifecycle_report(message) && core.parts.unsent) {
    std::vector<OutboundMessage> reports;
    reports.push_back(std::move(message));
    core.parts.unsent->put_back(std::move(reports));
    return;
  }
  kControlLog.debug("control.send.dropped", {{"kind", kind(message)}});
}

void set_aside_all(Core& core, std::vector<OutboundMessage> messages) {
  std::vector<OutboundMessage> reports;
  for (OutboundMessage& message : messages) {
    if (is_lifecycle_report(message) && core.parts.unsent) {
      reports.push_back(std::move(message));
    } else {
      kControlLog.debug("control.send.dropped", {{"kind", kind(message)}});
    }
  }
  if (!reports.empty()) core.parts.unsent->put_back(std::move(reports));
}

namespace {

// jittered x unit / 1000 without overflow, saturated to the largest 64-bit value.
std::uint64_t scaled_delay_ms(std::uint64_t jittered, std::uint64_t unit_ms) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t whole = jittered / 1000;
  const std::uint64_t rest = jittered % 1000;
  if (unit_ms != 0 && whole > kMax / unit_ms) return kMax;
  const std::uint64_t high = whole * unit_ms;
  // rest < 1000, so rest * unit_ms / 1000 < unit_ms: split it the same way to stay in range.
  const std::uint64_t low = (unit_ms / 1000) * rest + (unit_ms % 1000) * rest / 1000;
  return high > kMax - low ? kMax : high + low;
}

}  // namespace

boost::asio::awaitable<std::optional<ShutdownCommand>> backoff_wait(Core& core) {
  const std::uint64_t jittered = core.backoff.next_delay_ms();
  const auto unit = static_cast<std::uint64_t>(std::max<std::int64_t>(core.parts.config.backoff_unit_ms, 0));
  const std::uint64_t delay_ms = scaled_delay_ms(jittered, unit);
  publish_status(core, ConnectionStatus::offline(delay_ms));
  const std::int64_t until =
      core.clock.mono_ms() + static_cast<std::int64_t>(std::min<std::uint64_t>(delay_ms, std::numeric_limits<std::int64_t>::max() / 2));
  for (;;) {
    auto picked = co_await async::select(core.queue, async::Deadline{core.clock, until});
    if (picked.index() == 1) co_return std::nullopt;
    std::optional<ClientCommand> command = std::move(std::get<0>(picked));
    if (!command) co_return ShutdownCommand{async::bounded<bool>(1).first};
    if (auto* stop = std::get_if<ShutdownCommand>(&*command)) co_return std::move(*stop);
    set_aside(core, std::move(std::get<OutboundMessage>(*command)));
  }
}

}  // namespace qv::control_channel
