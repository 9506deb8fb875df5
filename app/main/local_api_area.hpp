// main/local_api_area.hpp - the local API in the agent: the "local_api" start-up step.
//
// The step builds the local API over the control service's live registry and configuration
// cache, the auth service's session, the capture service's state and the control channel's
// status; reads the `local_api_port` setting (17920 when unreadable) and the effective
// preferences' language (empty when unreadable); registers the `LocalApiState` and the
// `LocalApi` in the managed state; spawns the start task; when the capture service is
// registered, the capture link on its bus; when the server channels are, the control link on
// their server messages; the overlay CDN's origin (of the build's CDN, or of the loopback
// stand-in QV_OVERLAY_CDN_BASE_URL names) as the one other origin the overlay routes allow; the UI emitter; the configuration-notice link on the channels'
// configuration updates; the key-cache reset link on the control service's owner changes;
// listens to "settings:changed" for port changes; and fills the settings' port listener, so that re-opening the port in force reports
// the real outcome of the server's restart. A failed build of the resolver's client or the key
// cache is logged "local_api.init_failed" by the local API and leaves the agent without it.
//
// Lives on: the shell's main thread (start-up); the local API's tasks on the runtime.
// Errors: `start` answers a text when the control service or the listener slot is missing.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "local_api/local_api.hpp"
#include "main/later_areas.hpp"
#include "settings/port_listener.hpp"

namespace qv::app::main {

// The settings' view of the local API's server, made by the core step (the start-up scope keeps
// it). Until the local API step fills it, a port counts as usable when it can be bound now.
class LocalApiListener final : public settings::PortListener {
 public:
  void fill(std::shared_ptr<local_api::LocalApi> api);
  boost::asio::awaitable<std::expected<void, settings::SettingsError>> restart(std::uint16_t port) override;

 private:
  mutable std::mutex mutex_;  // guards api_ for the copy of the reference
  std::shared_ptr<local_api::LocalApi> api_;
};

class LocalApiArea final : public AreaStart {
 public:
  // `overlay_cdn_base`: the overlay CDN's base URL, whose origin may read overlays.
  explicit LocalApiArea(std::string overlay_cdn_base) : overlay_cdn_base_(std::move(overlay_cdn_base)) {}
  std::expected<void, std::string> start(StartupScope& scope) override;

 private:
  std::string overlay_cdn_base_;
};

}  // namespace qv::app::main
