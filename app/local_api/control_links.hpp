// local_api/control_links.hpp - news from the control channel and the control service for the games.
//
// `run_control_link` follows the channel's server messages: "hello", "summary.ack" and the Roblox
// session messages move the local API's sessions to the registry's live; a "test.event" goes to
// its game when the game is connected (an active entry) and has a feed: an object gets the
// game's "game_id" and "actions": [] unless it has actions, its gift "roblox_image_id": null, and
// the event is appended to the feed (no rules, no counters); anything else is appended as it
// came. The UI hears "local-api://test-event" {game_id, delivered, connections}, connections
// counting the game's WebSockets and 1 more while it polls (0 and INFO
// "local_api.test_event.no_game" when it was not delivered). Lost messages are logged WARN
// "local_api.server_lagged" {lost}; other message types are ignored.
// `run_config_notice_link` sends each stored configuration version to the game's sessions as the
// hub's `ConfigChanged` (lost items are skipped). `run_key_cache_reset_link`, at each owner change
// (a lag counts as one), forgets the keys refused as invalid, deletes every cached key
// resolution in list order on the blocking pool (WARN "local_api.key_cache.reset_failed"
// {error} stops the pass) and moves the sessions to the live. Each task ends when its channel
// closes.
//
// Lives on: one task of the runtime each; the state, the dispatcher and the key service outlive them.
#pragma once

#include <memory>

#include <boost/asio/awaitable.hpp>

#include "control/models/cached_config.hpp"
#include "control/services/control_service.hpp"
#include "platform/events.hpp"
#include "qv/async/broadcast.hpp"
#include "qv/async/runtime.hpp"
#include "qv/control_channel/messages.hpp"
#include "qv/local_api/dispatcher.hpp"
#include "qv/local_api/key_resolution.hpp"
#include "qv/local_api/state.hpp"

namespace qv::app::local_api {

struct ControlLinkParts {
  std::shared_ptr<qv::local_api::LocalApiState> state;
  qv::local_api::Dispatcher* dispatcher = nullptr;
  std::shared_ptr<platform::UiEventSink> sink;
};

[[nodiscard]] boost::asio::awaitable<void> run_control_link(
    async::BroadcastReceiver<control_channel::ServerMessage> messages, ControlLinkParts parts);

[[nodiscard]] boost::asio::awaitable<void> run_config_notice_link(async::BroadcastReceiver<control::ConfigUpdated> updates,
                                                                  std::shared_ptr<qv::local_api::LocalApiState> state);

struct KeyCacheResetParts {
  std::shared_ptr<qv::local_api::LocalApiState> state;
  qv::local_api::KeyResolverService* keys = nullptr;
  async::Runtime* runtime = nullptr;
};

[[nodiscard]] boost::asio::awaitable<void> run_key_cache_reset_link(
    async::BroadcastReceiver<control::OwnerChanged> notices, KeyCacheResetParts parts);

}  // namespace qv::app::local_api
