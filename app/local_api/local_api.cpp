// local_api/local_api.cpp - building the local API, its start task and its port changes.
#include "local_api/local_api.hpp"

#include <utility>

#include "local_api/adapters/configs.hpp"
#include "local_api/adapters/sessions.hpp"
#include "local_api/web_files.hpp"
#include "qv/json/parse_value.hpp"
#include "qv/local_api/config_handler.hpp"
#include "qv/local_api/events_poll.hpp"
#include "qv/local_api/events_ws.hpp"
#include "qv/local_api/harness.hpp"
#include "qv/local_api/key_resolution_store.hpp"
#include "qv/local_api/kits.hpp"
#include "qv/local_api/live_start.hpp"
#include "qv/local_api/overlay_snapshot.hpp"
#include "qv/local_api/settings_handler.hpp"
#include "qv/local_api/status_handler.hpp"
#include "qv/log/log.hpp"

namespace qv::app::local_api {

namespace la = qv::local_api;

namespace {

constexpr log::Target kLog{"local_api"};

// Aborts the old server once the grace has passed, unless it ended by then.
boost::asio::awaitable<void> abort_after_grace(la::ServerHandle old, std::shared_ptr<async::Clock> clock) {
  co_await clock->sleep_until(clock->mono_ms() + kOldServerGraceMs);
  if (!old.done()) old.abort();
}

// "scheme://host[:port]" of a URL: the text before the first "/" after "://".
std::string url_origin(std::string_view url) {
  const auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  return std::string(url.substr(0, url.find('/', scheme + 3)));
}

}  // namespace

struct LocalApi::Built {
  async::Runtime* runtime = nullptr;
  std::shared_ptr<async::Clock> clock;
  db::Database database;
  std::shared_ptr<la::LocalApiState> state;
};

std::optional<std::uint16_t> changed_port(std::string_view payload) {
  const auto parsed = json::parse_value(payload);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const auto port = parsed->find("local_api_port");
  if (port == parsed->end() || !port->is_number_integer()) return std::nullopt;
  if (port->is_number_unsigned()) {
    const auto value = port->get<std::uint64_t>();
    if (value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
  }
  const auto value = port->get<std::int64_t>();
  if (value < 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::expected<std::shared_ptr<LocalApi>, InitFailure> LocalApi::create(LocalApiParts parts) {
  async::Runtime& runtime = *parts.runtime;
  auto engine_state =
      std::make_shared<SqliteEngineStateStore>(parts.database, std::move(parts.current_user_id), parts.clock);
  auto client = make_resolve_client(runtime, parts.api_base_url, parts.agent_version);
  auto key_cache = la::SqliteKeyResolutionStore::open(parts.database.path());
  if (!client || !key_cache) {
    InitFailure failure;
    if (!client) failure.resolver = client.error().display();
    if (!key_cache) failure.cache = key_cache.error();
    kLog.error("local_api.init_failed", {{"resolver", failure.resolver}, {"cache", failure.cache}});
    return std::unexpected(std::move(failure));
  }
  la::LocalApiPorts ports;
  ports.live = std::make_shared<RegistryStatus>(parts.registry, std::move(parts.capture_state),
                                                std::move(parts.control_status));
  ports.configs = std::make_shared<CachedGameConfigs>(parts.config_cache, parts.config_sync);
  ports.resolver = std::make_shared<HttpKeyResolver>(std::move(*client), parts.tokens);
  ports.keys = std::move(*key_cache);
  ports.engine_state = engine_state;
  ports.sessions = std::make_shared<RegistrySessionStore>(parts.registry);
  ports.clock = parts.clock;
  la::LocalApiOptions options;
  options.agent_version = parts.agent_version;
  options.language = parts.language;
  options.port = parts.port;
  options.overlay_cdn_origin = url_origin(parts.overlay_cdn_base_url);
  options.overlay_files = overlay_web_files();
  options.harness_files = harness_web_files();
  options.cloud_api_origin = url_origin(parts.api_base_url);
  options.live_image_cdn_origin = std::string(kLiveImageCdnOrigin);
  auto state = std::make_shared<la::LocalApiState>(std::move(options), std::move(ports), la::spawn_on(runtime));
  std::shared_ptr<LocalApi> api(new LocalApi(Built{&runtime, parts.clock, parts.database, std::move(state)}));
  return api;
}

LocalApi::LocalApi(Built built)
    : runtime_(built.runtime),
      clock_(std::move(built.clock)),
      database_(std::move(built.database)),
      state_(std::move(built.state)) {
  const la::LocalApiPorts& ports = state_->ports;
  keys_ = std::make_unique<la::KeyResolverService>(ports.keys, ports.resolver, ports.clock, state_->hub, *runtime_);
  dispatcher_ = std::make_unique<la::Dispatcher>(ports.configs, ports.engine_state, ports.clock);
  handlers_.events_ws = la::events_ws_handler(*state_, *keys_, *dispatcher_, *runtime_);
  handlers_.events_poll = la::events_poll_handler(*state_, *keys_, *dispatcher_);
  handlers_.live_start = la::live_start_handler(*state_, *keys_);
  handlers_.config = la::config_handler(*state_, *keys_);
  handlers_.status = la::status_handler(*state_);
  handlers_.kit_entry = la::kit_entry_handler(*state_, *runtime_);
  handlers_.kit_file = la::kit_file_handler(*state_, *runtime_);
  handlers_.overlay_page = la::overlay_page_handler(*state_);
  handlers_.overlay_asset = la::overlay_asset_handler(*state_);
  handlers_.harness = la::harness_page_handler(*state_);
  handlers_.harness_asset = la::harness_asset_handler(*state_);
  handlers_.settings = la::settings_handler(*state_, *keys_);
  handlers_.overlay_snapshot = la::overlay_get_handler(*state_);
  handlers_.overlay_ws = la::overlay_ws_handler(*state_);
}

LocalApi::~LocalApi() = default;

boost::asio::awaitable<void> LocalApi::start() {
  auto schema = co_await ensure_engine_schema(database_);
  if (!schema) kLog.error("local_api.engine_schema_failed", {{"error", schema.error()}});
  async::MutexGuard slot = co_await state_->server.change.lock();
  if (state_->server.get()) co_return;  // a port change started a server first
  const la::ServerSlot::Changing changing(state_->server);
  auto bound = la::local_api_bind(*state_, *runtime_, state_->port.load(), handlers_);
  if (!bound) {
    kLog.error("local_api.start_failed", {{"error", bound.error().display_text()}});
    co_return;
  }
  state_->server.put(std::move(*bound));
}

boost::asio::awaitable<std::expected<void, la::ServeError>> LocalApi::restart_server(std::uint16_t port) {
  async::MutexGuard slot = co_await state_->server.change.lock();
  const std::optional<la::ServerHandle> old = state_->server.get();
  if (old && !old->done() && old->port() == port) co_return std::expected<void, la::ServeError>{};
  const la::ServerSlot::Changing changing(state_->server);
  auto bound = la::local_api_bind(*state_, *runtime_, port, handlers_);
  if (!bound) {
    kLog.warn("local_api.port_change_failed", {{"port", port}, {"error", bound.error().display_text()}});
    co_return std::unexpected(std::move(bound.error()));
  }
  state_->server.put(std::move(*bound));
  if (old) {
    state_->hub.send(la::hub::Shutdown{});
    old->stop();
    runtime_->spawn(abort_after_grace(*old, clock_), "local_api.old_server");
    co_await old->join();
  }
  co_return std::expected<void, la::ServeError>{};
}

void LocalApi::on_settings_changed(std::string_view payload) {
  const std::optional<std::uint16_t> port = changed_port(payload);
  if (!port) return;
  runtime_->spawn(
      [](LocalApi& api, std::uint16_t to) -> boost::asio::awaitable<void> {
        static_cast<void>(co_await api.restart_server(to));
      }(*this, *port),
      "local_api.restart");
}

}  // namespace qv::app::local_api
