// control_channel/src/dispatcher.cpp - forwarding at once, reactions in order in a second task.
#include "qv/control_channel/dispatcher.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include <boost/asio/this_coro.hpp>

#include "qv/async/queue.hpp"
#include "qv/async/select.hpp"
#include "qv/log/log.hpp"
#include "qv/text/time_format.hpp"
#include "spawned.hpp"

namespace qv::control_channel {
namespace {

constexpr log::Target kLog{"control"};

struct GameInPlay {
  Uuid game_id;
};
using Work = std::variant<ServerMessage, GameInPlay>;

// The version of the last release signal; nothing at all before the first.
using LastSeen = std::optional<std::optional<std::string>>;

std::optional<ReleaseSignal> release_signal(const ServerMessage& message) {
  if (const auto* update = std::get_if<UpdateAvailable>(&message)) {
    return ReleaseSignal{update->version, update->pub_date, ReleaseSignal::Source::Push};
  }
  if (const auto* hello = std::get_if<ServerHello>(&message)) {
    return ReleaseSignal{hello->latest_version, std::nullopt, ReleaseSignal::Source::Hello};
  }
  if (const auto* ack = std::get_if<SummaryAck>(&message)) {
    return ReleaseSignal{ack->latest_version, std::nullopt, ReleaseSignal::Source::SummaryAck};
  }
  return std::nullopt;
}

void forward_release(const ServerMessage& message, ReleaseSinkSlot& slot, LastSeen& last_seen) {
  std::optional<ReleaseSignal> signal = release_signal(message);
  if (!signal) return;
  std::shared_ptr<ReleaseSink> sink = slot.get();
  if (!sink) return;
  const bool changed = !last_seen || *last_seen != signal->version;
  last_seen = signal->version;
  if (signal->source == ReleaseSignal::Source::Push || changed) {
    kLog.info("update.signal",
              {{"source", std::string(source_text(signal->source))}, {"version", signal->version.value_or("")}});
  }
  sink->on_release_signal(*signal);
}

bool in_play(DispatchPorts& ports, const Uuid& game_id) {
  const std::vector<Uuid> games = ports.games_in_play();
  return std::find(games.begin(), games.end(), game_id) != games.end();
}

boost::asio::awaitable<void> check_version(DispatchPorts& ports, Uuid game_id, std::uint32_t version) {
  if (!in_play(ports, game_id)) co_return;
  if (ports.cached_version(game_id) == version) co_return;
  std::optional<std::uint32_t> hint = version;
  co_await ports.sync_game(game_id, hint);
}

boost::asio::awaitable<void> server_state(DispatchPorts& ports, async::Clock& clock, const std::string& server_time,
                                          const std::vector<RobloxSession>& sessions, const ConfigVersions& versions) {
  if (auto server_ms = text::parse_rfc3339_ms(server_time)) {
    const std::int64_t skew_ms = *server_ms - clock.now_ms();
    std::string measured_at = server_time;
    co_await ports.store_skew(skew_ms, std::move(measured_at));
  }
  std::vector<std::pair<Uuid, std::string>> listed;
  for (const RobloxSession& session : sessions) listed.emplace_back(session.game_id, session.session_id);
  ports.set_roblox_sessions(std::move(listed));
  for (const auto& [game_id, version] : versions) co_await check_version(ports, game_id, version);
}

std::vector<std::pair<Uuid, std::string>> as_list(const std::map<Uuid, std::string>& sessions) {
  return {sessions.begin(), sessions.end()};
}

boost::asio::awaitable<void> react(DispatchPorts& ports, async::Clock& clock, const ServerMessage& message) {
  const std::optional<std::uint32_t> no_hint;
  if (const auto* hello = std::get_if<ServerHello>(&message)) {
    co_await server_state(ports, clock, hello->server_time, hello->roblox_sessions, hello->config_versions);
  } else if (const auto* ack = std::get_if<SummaryAck>(&message)) {
    co_await server_state(ports, clock, ack->server_time, ack->roblox_sessions, ack->config_versions);
  } else if (const auto* changed = std::get_if<ConfigChanged>(&message)) {
    co_await check_version(ports, changed->game_id, changed->config_version);
  } else if (const auto* settings = std::get_if<SettingsChanged>(&message)) {
    if (in_play(ports, settings->game_id)) co_await ports.sync_game(settings->game_id, no_hint);
  } else if (const auto* started = std::get_if<RobloxSession>(&message)) {
    std::map<Uuid, std::string> sessions = ports.roblox_sessions();
    sessions[started->game_id] = started->session_id;  // replaces the game's earlier session
    ports.set_roblox_sessions(as_list(sessions));
    co_await ports.sync_game(started->game_id, no_hint);
  } else if (const auto* ended = std::get_if<RobloxSessionEnded>(&message)) {
    std::map<Uuid, std::string> sessions = ports.roblox_sessions();
    const auto found = sessions.find(ended->game_id);
    if (found == sessions.end() || found->second != ended->session_id) co_return;
    sessions.erase(found);
    ports.set_roblox_sessions(as_list(sessions));
  }
}

// The reactions task: one item at a time, in the order they were taken; ends once the queue is
// closed and drained.
boost::asio::awaitable<bool> run_reactions(std::shared_ptr<DispatchPorts> ports, async::Clock* clock,
                                           async::QueueReceiver<Work> work) {
  for (;;) {
    std::optional<Work> item = co_await work.recv();
    if (!item) co_return true;
    if (const auto* game = std::get_if<GameInPlay>(&*item)) {
      const std::optional<std::uint32_t> no_hint;
      co_await ports->sync_game(game->game_id, no_hint);
      continue;
    }
    co_await react(*ports, *clock, std::get<ServerMessage>(*item));
  }
}

}  // namespace

std::string_view source_text(ReleaseSignal::Source source) {
  switch (source) {
    case ReleaseSignal::Source::Push:
      return "push";
    case ReleaseSignal::Source::Hello:
      return "hello";
    case ReleaseSignal::Source::SummaryAck:
      return "summary_ack";
  }
  return "push";
}

void ReleaseSinkSlot::set(std::shared_ptr<ReleaseSink> sink) {
  std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
}

std::shared_ptr<ReleaseSink> ReleaseSinkSlot::get() const {
  std::lock_guard lock(mutex_);
  return sink_;
}

boost::asio::awaitable<void> run_dispatcher(DispatcherParts parts) {
  auto [work_tx, work_rx] = async::unbounded<Work>();
  const auto executor = co_await boost::asio::this_coro::executor;
  auto reactions = spawn_into(executor, run_reactions(parts.ports, parts.clock, std::move(work_rx)));
  // Watched in place of the game input once it closed; its sender is kept, so it never fires.
  auto closed_games = async::broadcast<Uuid>(1);
  async::BroadcastReceiver<Uuid> no_games = closed_games.subscribe();
  LastSeen last_seen;

  for (;;) {
    auto& games = parts.games ? *parts.games : no_games;
    auto picked = co_await async::select(parts.messages, games);
    if (picked.index() == 1) {
      async::BroadcastItem<Uuid> item = std::move(std::get<1>(picked));
      if (std::holds_alternative<async::Closed>(item)) parts.games.reset();
      if (const auto* game = std::get_if<Uuid>(&item)) static_cast<void>(work_tx.try_send(GameInPlay{*game}));
      continue;
    }
    async::BroadcastItem<ServerMessage> item = std::move(std::get<0>(picked));
    if (const auto* lagged = std::get_if<async::Lagged>(&item)) {
      kLog.warn("control.dispatch.lagged", {{"lost", lagged->missed}});
      continue;
    }
    if (std::holds_alternative<async::Closed>(item)) break;
    ServerMessage& message = std::get<ServerMessage>(item);
    parts.bus.send(message);
    forward_release(message, *parts.sinks, last_seen);
    static_cast<void>(work_tx.try_send(std::move(message)));
  }
  work_tx.close();
  std::optional<bool> drained = co_await reactions.result().recv();
  static_cast<void>(drained);
}

}  // namespace qv::control_channel
