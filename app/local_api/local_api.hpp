// local_api/local_api.hpp - the running local API: its state, routes, start and port changes.
//
// `LocalApi::create` builds the resolver's client and the key cache's connection (either failing
// ends it with both texts), the engine-state store, the adapters over the live registry, the
// configuration cache and the two status closures, the `LocalApiState`, the key resolution
// service, the dispatcher and the routes. `start` is the start task: the engine-state tables,
// then, unless a port change got there first, the first bind on the state's port
// ("local_api.start_failed" when it fails; the slot stays empty and a port change retries).
// `restart_server` moves the server: the same port changes nothing; otherwise the new port is
// bound while the old one still serves, then the hub sends `Shutdown` (WebSocket sessions close
// 1001 "going_away"), the old server is stopped and, if it has not ended within 2 s, aborted. A
// failed bind keeps the old server and logs "local_api.port_change_failed". Starts and changes
// take the server slot's lock in the order they asked for it.
//
//   auto api = LocalApi::create(std::move(parts));
//   runtime.spawn(api->start(), "local_api.start");
//   co_await api->restart_server(17921);
//
// Lives on: any thread; `start` and `restart_server` on the runtime. The object must outlive the
// server (the routes refer to it): the agent keeps it for the whole process.
// Errors: `create` answers {resolver, cache} texts; `restart_server` the bind's `ServeError`.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "control/services/config_cache.hpp"
#include "control/services/config_sync.hpp"
#include "control/services/live_registry.hpp"
#include "local_api/adapters/engine_state.hpp"
#include "local_api/adapters/resolver_http.hpp"
#include "local_api/adapters/status.hpp"
#include "qv/db/database.hpp"
#include "qv/local_api/dispatcher.hpp"
#include "qv/local_api/key_resolution.hpp"
#include "qv/local_api/routes.hpp"
#include "qv/local_api/state.hpp"

namespace qv::app::local_api {

inline constexpr std::uint16_t kDefaultLocalApiPort = 17920;
inline constexpr std::int64_t kOldServerGraceMs = 2'000;

// The live service's image CDN, whose pictures the harness page may show.
inline constexpr std::string_view kLiveImageCdnOrigin = "https://*.tiktokcdn.com";

struct LocalApiParts {
  async::Runtime* runtime = nullptr;
  std::shared_ptr<async::Clock> clock;
  db::Database database;
  CurrentUserId current_user_id;
  std::shared_ptr<ResolverTokens> tokens;
  std::string api_base_url;
  std::string agent_version;
  std::shared_ptr<control::LiveRegistry> registry;
  std::shared_ptr<control::ConfigCache> config_cache;
  std::shared_ptr<control::ConfigSync> config_sync;
  CaptureStateSource capture_state;
  ControlStatusSource control_status;
  std::uint16_t port = kDefaultLocalApiPort;
  std::string language;
  // The overlay CDN's base URL (the build's "https://<overlay_cdn_host>" or the loopback stand-in's);
  // its origin may read overlays.
  std::string overlay_cdn_base_url;
};

struct InitFailure {
  std::string resolver;  // the client's error text, or empty
  std::string cache;     // the key cache's error text, or empty
};

// The port of a "settings:changed" payload: its "local_api_port" when that is an integer from 0
// to 65535; none otherwise (no object, no such member, a negative, a fraction, too large).
[[nodiscard]] std::optional<std::uint16_t> changed_port(std::string_view payload);

class LocalApi {
 public:
  [[nodiscard]] static std::expected<std::shared_ptr<LocalApi>, InitFailure> create(LocalApiParts parts);
  ~LocalApi();
  LocalApi(const LocalApi&) = delete;
  LocalApi& operator=(const LocalApi&) = delete;

  [[nodiscard]] const std::shared_ptr<qv::local_api::LocalApiState>& state() const { return state_; }
  [[nodiscard]] qv::local_api::Dispatcher& dispatcher() { return *dispatcher_; }
  [[nodiscard]] qv::local_api::KeyResolverService& keys() { return *keys_; }

  [[nodiscard]] boost::asio::awaitable<void> start();
  [[nodiscard]] boost::asio::awaitable<std::expected<void, qv::local_api::ServeError>> restart_server(
      std::uint16_t port);
  // The "settings:changed" listener: a payload naming a port spawns `restart_server` with it.
  void on_settings_changed(std::string_view payload);

 private:
  struct Built;
  explicit LocalApi(Built built);

  async::Runtime* runtime_;
  std::shared_ptr<async::Clock> clock_;
  db::Database database_;
  std::shared_ptr<qv::local_api::LocalApiState> state_;
  std::unique_ptr<qv::local_api::KeyResolverService> keys_;
  std::unique_ptr<qv::local_api::Dispatcher> dispatcher_;
  qv::local_api::RouteHandlers handlers_;
};

}  // namespace qv::app::local_api
