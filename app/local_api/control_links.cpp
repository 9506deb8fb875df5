// local_api/control_links.cpp - the control link, the configuration notices and the key-cache reset.
#include "local_api/control_links.hpp"

#include <string>
#include <utility>
#include <variant>

#include "qv/log/log.hpp"

namespace qv::app::local_api {

namespace la = qv::local_api;

namespace {

constexpr log::Target kLog{"local_api"};

// The game's WebSocket connections plus 1 while it polls; 0 when it is not active.
std::uint64_t connections_of(const la::ConnectedGames& games, const text::Uuid& game_id) {
  const std::int64_t now_mono = games.clock().mono_ms();
  for (const auto& [id, game] : games.entries()) {
    if (id != game_id) continue;
    if (!la::is_active(game, now_mono)) return 0;
    const bool polling = game.polls_in_flight != 0 ||
                         (game.last_poll_mono_ms && now_mono - *game.last_poll_mono_ms < la::kPollActiveMs);
    return game.ws_connections + (polling ? 1 : 0);
  }
  return 0;
}

void deliver_test_event(const control_channel::TestEvent& test, const ControlLinkParts& parts) {
  const la::LocalApiState& state = *parts.state;
  std::uint64_t connections = 0;
  std::shared_ptr<la::GameFeedEntry> entry;
  if (connections_of(*state.connected_games, test.game_id) != 0) entry = parts.dispatcher->find(test.game_id);
  if (entry) {
    json::Value event = json::to_sorted(test.event);
    if (event.is_object()) {
      event["game_id"] = test.game_id.to_string();
      if (!event.contains("actions")) event["actions"] = json::Value::array();
      la::strip_roblox_image_id(event);
    }
    entry->feed().append(std::move(event), state.ports.clock->now_ms());
    connections = connections_of(*state.connected_games, test.game_id);
  } else {
    kLog.info("local_api.test_event.no_game", {{"game_id", test.game_id.to_string()}});
  }
  json::OrderedValue report = json::OrderedValue::object();
  report["game_id"] = test.game_id.to_string();
  report["delivered"] = connections >= 1;
  report["connections"] = connections;
  if (parts.sink) parts.sink->emit_ordered("local-api://test-event", report);
}

bool moves_the_live(const control_channel::ServerMessage& message) {
  return std::holds_alternative<control_channel::ServerHello>(message) ||
         std::holds_alternative<control_channel::SummaryAck>(message) ||
         std::holds_alternative<control_channel::RobloxSession>(message) ||
         std::holds_alternative<control_channel::RobloxSessionEnded>(message);
}

}  // namespace

boost::asio::awaitable<void> run_control_link(async::BroadcastReceiver<control_channel::ServerMessage> messages,
                                              ControlLinkParts parts) {
  for (;;) {
    async::BroadcastItem<control_channel::ServerMessage> item = co_await messages.recv();
    if (std::holds_alternative<async::Closed>(item)) co_return;
    if (const auto* lagged = std::get_if<async::Lagged>(&item)) {
      kLog.warn("local_api.server_lagged", {{"lost", lagged->missed}});
      continue;
    }
    const auto& message = std::get<control_channel::ServerMessage>(item);
    if (moves_the_live(message)) {
      la::sync_sessions_with_live(*parts.state);
    } else if (const auto* test = std::get_if<control_channel::TestEvent>(&message)) {
      deliver_test_event(*test, parts);
    }
  }
}

boost::asio::awaitable<void> run_config_notice_link(async::BroadcastReceiver<control::ConfigUpdated> updates,
                                                    std::shared_ptr<la::LocalApiState> state) {
  for (;;) {
    async::BroadcastItem<control::ConfigUpdated> item = co_await updates.recv();
    if (std::holds_alternative<async::Closed>(item)) co_return;
    if (const auto* update = std::get_if<control::ConfigUpdated>(&item)) {
      state->hub.send(la::hub::ConfigChanged{update->game_id, update->config_version});
    }
  }
}

boost::asio::awaitable<void> run_key_cache_reset_link(async::BroadcastReceiver<control::OwnerChanged> notices,
                                                      KeyCacheResetParts parts) {
  for (;;) {
    async::BroadcastItem<control::OwnerChanged> item = co_await notices.recv();
    if (std::holds_alternative<async::Closed>(item)) co_return;
    parts.keys->clear_rejected();
    std::shared_ptr<la::KeyResolutionStore> store = parts.state->ports.keys;
    // The job is named: GCC 12 destroys a capturing lambda made inside a co_await twice.
    auto job = [store]() -> std::expected<void, std::string> {
      auto rows = store->list();
      if (!rows) return std::unexpected(std::move(rows.error()));
      for (const auto& row : *rows) {
        if (auto removed = store->remove(row.first); !removed) return std::unexpected(std::move(removed.error()));
      }
      return {};
    };
    auto pending = parts.runtime->run_blocking(std::move(job));
    const std::expected<void, std::string> reset = co_await std::move(pending);
    if (!reset) kLog.warn("local_api.key_cache.reset_failed", {{"error", reset.error()}});
    la::sync_sessions_with_live(*parts.state);
  }
}

}  // namespace qv::app::local_api
