// controls/services/links.cpp - the push and server-message tasks.
#include "controls/services/links.hpp"

#include <utility>

#include "qv/log/log.hpp"

namespace qv::app::controls {
namespace {

constexpr log::Target kLog{"agent_lib::controls::links"};

}  // namespace

boost::asio::awaitable<void> settings_push_link(async::BroadcastReceiver<text::Uuid> updates,
                                                std::function<void(const text::Uuid&)> publish) {
  for (;;) {
    auto item = co_await updates.recv();
    // recv gives the closed mark, a lag mark or a value, and this test is the loop's one way out.
    if (std::holds_alternative<async::Closed>(item)) co_return;
    // For a lag mark get_if gives null, so the loop goes straight back to waiting.
    if (const auto* game = std::get_if<text::Uuid>(&item)) publish(*game);
  }
}

boost::asio::awaitable<void> server_messages_link(async::BroadcastReceiver<control_channel::ServerMessage> messages,
                                                  std::shared_ptr<ControlsService> service) {
  for (;;) {
    auto item = co_await messages.recv();
    if (std::holds_alternative<async::Closed>(item)) co_return;
    if (const auto* lagged = std::get_if<async::Lagged>(&item)) {
      kLog.warn("controls.server_lagged", {{"lost", lagged->missed}});
      // Without this continue the std::get below would throw std::bad_variant_access, as the item
      // still holds the lag mark.
      continue;
    }
    const auto* changed = std::get_if<control_channel::SettingsChanged>(&std::get<control_channel::ServerMessage>(item));
    // The null test comes first, so other message kinds are skipped before anything is
    // dereferenced. When two messages name version "v2", the first refresh stores it and the
    // second message then stops here.
    if (!changed || service->has_settings_version(changed->game_id, changed->settings_version)) continue;
    co_await service->refresh(changed->game_id);
  }
}

}  // namespace qv::app::controls
