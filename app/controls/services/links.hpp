// controls/services/links.hpp - the game controls' long-lived tasks.
//
// - `settings_push_link`: every game id announced on `controls_updated` goes to `publish` (the
//   local API's settings announcement); a receiver that fell behind goes on silently and the
//   skipped ids are not pushed.
// - `server_messages_link`: a "settings.changed" message refreshes the game (to its end, before
//   the next message) unless its cached document has exactly that `settings_version`; other
//   messages are ignored; a receiver that fell behind logs "controls.server_lagged" {lost}.
// - `owner_change_link`: each owner-change notice (or a fall behind, which may hide one) clears
//   the cache and the table.
// Each ends when its channel closes.
//
// Lives on: tasks of the runtime.
#pragma once

#include <functional>
#include <memory>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "controls/services/controls_service.hpp"
#include "qv/async/broadcast.hpp"
#include "qv/control_channel/messages.hpp"
#include "qv/text/ids.hpp"

namespace qv::app::controls {

[[nodiscard]] boost::asio::awaitable<void> settings_push_link(async::BroadcastReceiver<text::Uuid> updates,
                                                              std::function<void(const text::Uuid&)> publish);

[[nodiscard]] boost::asio::awaitable<void> server_messages_link(
    async::BroadcastReceiver<control_channel::ServerMessage> messages, std::shared_ptr<ControlsService> service);

template <class Notice>
[[nodiscard]] boost::asio::awaitable<void> owner_change_link(async::BroadcastReceiver<Notice> notices,
                                                             std::shared_ptr<ControlsService> service) {
  for (;;) {
    auto item = co_await notices.recv();
    if (std::holds_alternative<async::Closed>(item)) co_return;
    co_await service->clear();
  }
}

}  // namespace qv::app::controls
