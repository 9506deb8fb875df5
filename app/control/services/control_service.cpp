// control/services/control_service.cpp - start, stop, the status task and the dispatcher's ports.
#include "control/services/control_service.hpp"

#include <utility>
#include <vector>

#include "control/repositories/clock_skew_repo.hpp"
#include "control/repositories/owner_repo.hpp"
#include "control/services/registry_summary_provider.hpp"
#include "qv/control_channel/envelope.hpp"
#include "qv/log/log.hpp"
#include "qv/text/ids.hpp"

namespace qv::app::control {
namespace {

using control_channel::ConnectionStatus;

constexpr log::Target kLog{"control"};

class RegistryPorts final : public control_channel::DispatchPorts {
 public:
  RegistryPorts(std::shared_ptr<LiveRegistry> registry, std::shared_ptr<ConfigCache> cache,
                std::shared_ptr<ConfigSync> sync, std::shared_ptr<std::mutex> skew_mutex,
                std::shared_ptr<std::int64_t> skew, db::Database database)
      : registry_(std::move(registry)),
        cache_(std::move(cache)),
        sync_(std::move(sync)),
        skew_mutex_(std::move(skew_mutex)),
        skew_(std::move(skew)),
        database_(std::move(database)) {}

  std::vector<Uuid> games_in_play() override { return registry_->summary_snapshot().game_ids; }
  std::map<Uuid, std::string> roblox_sessions() override { return registry_->roblox_sessions(); }
  void set_roblox_sessions(std::vector<std::pair<Uuid, std::string>> sessions) override {
    registry_->set_roblox_sessions(std::move(sessions));
  }
  std::optional<std::uint32_t> cached_version(const Uuid& game_id) override {
    std::optional<CachedConfig> cached = cache_->get(game_id);
    if (!cached) return std::nullopt;
    return cached->config_version;
  }
  boost::asio::awaitable<void> sync_game(Uuid game_id, std::optional<std::uint32_t> hint) override {
    auto synced = co_await sync_->sync_game(game_id, hint);
    static_cast<void>(synced);  // failures are the sync's to log
  }
  boost::asio::awaitable<void> store_skew(std::int64_t skew_ms, std::string measured_at) override {
    {
      std::lock_guard lock(*skew_mutex_);
      *skew_ = skew_ms;
    }
    auto saved = co_await save_clock_skew(database_, skew_ms, std::move(measured_at));
    if (!saved) kLog.warn("control.skew.save_failed", {{"error", saved.error().message()}});
  }

 private:
  std::shared_ptr<LiveRegistry> registry_;
  std::shared_ptr<ConfigCache> cache_;
  std::shared_ptr<ConfigSync> sync_;
  std::shared_ptr<std::mutex> skew_mutex_;  // guards *skew_
  std::shared_ptr<std::int64_t> skew_;
  db::Database database_;
};

bool is_connected(const ConnectionStatus& status) {
  return status.kind == ConnectionStatus::Kind::ConnectedWs || status.kind == ConnectionStatus::Kind::ConnectedLongPoll;
}

template <class Out>
void process(const ConnectionStatus& status, const StatusMirror& previous, LiveRegistry& registry,
             control_channel::Outbox& outbox, Out& out) {
  const bool revoked = status.kind == ConnectionStatus::Kind::SessionRevoked;
  if (revoked && (!previous || previous->kind != ConnectionStatus::Kind::SessionRevoked)) {
    kLog.warn("control.access.session_revoked");
  }
  if (is_connected(status)) {
    for (control_channel::OutboundMessage& report : registry.take_pending()) outbox.send(std::move(report));
  }
  out.publish(status);
}

template <class Out>
boost::asio::awaitable<void> run_status_task(async::WatchReceiver<ConnectionStatus> client_status,
                                             std::shared_ptr<LiveRegistry> registry,
                                             std::shared_ptr<control_channel::Outbox> outbox,
                                             std::shared_ptr<Out> out) {
  StatusMirror previous;
  ConnectionStatus current = client_status.get();
  for (;;) {
    process(current, previous, *registry, *outbox, *out);
    previous = current;
    std::optional<ConnectionStatus> next = co_await client_status.changed();
    if (!next) {
      kLog.error("control.client.stopped");
      process(current, previous, *registry, *outbox, *out);
      co_return;
    }
    current = *next;
  }
}

// The low 64 bits of a fresh v7 UUID, read big-endian.
std::uint64_t jitter_seed() {
  text::UuidGenerator generator;
  const text::Uuid id = generator.v7();
  const auto& bytes = id.bytes();
  std::uint64_t seed = 0;
  for (std::size_t i = 8; i < 16; ++i) seed = (seed << 8) | bytes[i];
  return seed;
}

}  // namespace

// Where the status task and a stop publish: the mirror and the UI event.
struct ControlService::Publisher {
  async::WatchSender<StatusMirror> mirror;
  std::function<void(std::string_view, const json::OrderedValue&)> emit;

  void publish(StatusMirror status) {
    mirror.send(status);
    if (emit) emit(kControlStatusEvent, control_status_payload(status));
  }
};

struct ControlService::Running {
  std::unique_ptr<control_channel::ControlClient> client;
  control_channel::ClientHandle handle;
  async::TaskHandle client_task;
  async::TaskHandle dispatcher;
  async::TaskHandle status_task;

  [[nodiscard]] bool healthy() const {
    const ConnectionStatus status = handle.status().get();
    const bool revoked = status.kind == ConnectionStatus::Kind::SessionRevoked;
    return !revoked && !client_task.done() && !dispatcher.done() && !status_task.done();
  }
  void abort_tasks() const {
    dispatcher.abort();
    status_task.abort();
  }
};

json::OrderedValue control_status_payload(const StatusMirror& status) {
  json::OrderedValue payload = json::OrderedValue::object();
  const ConnectionStatus shown = status.value_or(ConnectionStatus::offline(0));
  payload["status"] = std::string(shown.text());
  if (status && status->kind == ConnectionStatus::Kind::Offline) {
    payload["retry_in_ms"] = status->retry_in_ms;
  } else {
    payload["retry_in_ms"] = nullptr;
  }
  return payload;
}

ControlService::ControlService(ControlServiceParts parts)
    : parts_(std::move(parts)),
      outbox_(std::make_shared<control_channel::Outbox>()),
      registry_(std::make_shared<LiveRegistry>(parts_.database, outbox_, *parts_.clock)),
      cache_(std::make_shared<ConfigCache>()),
      sync_(std::make_shared<ConfigSync>(
          ConfigSyncParts{parts_.database, cache_, parts_.api, parts_.tokens, parts_.clock, parts_.config_updates})),
      owner_changes_(async::broadcast<OwnerChanged>(16)),
      status_rx_(async::watch<StatusMirror>(std::nullopt).second),
      skew_mutex_(std::make_shared<std::mutex>()),
      skew_(std::make_shared<std::int64_t>(0)) {
  auto [mirror, rx] = async::watch<StatusMirror>(std::nullopt);
  status_rx_ = std::move(rx);
  publisher_ = std::make_shared<Publisher>(Publisher{std::move(mirror), parts_.emit});
}

StatusMirror ControlService::status() const {
  async::WatchReceiver<StatusMirror> reader = status_rx_;
  return reader.get();
}

ControlService::~ControlService() {
  if (!running_) return;
  running_->abort_tasks();
  running_->client_task.abort();
}

std::int64_t ControlService::skew_ms() const {
  std::lock_guard lock(*skew_mutex_);
  return *skew_;
}

void ControlService::publish(StatusMirror status) { publisher_->publish(status); }

boost::asio::awaitable<bool> ControlService::claim_and_restore(const std::string& user_id) {
  std::string user = user_id;
  auto claimed = co_await owner_repo::claim_owner(parts_.database, std::move(user), parts_.clock->now_ms());
  if (!claimed) {
    kLog.warn("control.owner_claim_failed", {{"error", claimed.error().message()}});
    co_return false;
  }
  if (*claimed) {
    cache_->clear();
    registry_->reset();
    owner_changes_.send(OwnerChanged{});
    kLog.info("control.owner_changed");
  }
  auto skew = co_await load_clock_skew(parts_.database);
  {
    std::lock_guard lock(*skew_mutex_);
    *skew_ = skew && *skew ? **skew : 0;
  }
  auto restored = co_await registry_->restore();
  if (!restored) kLog.warn("control.restore_failed", {{"error", restored.error().message()}});
  co_await sync_->restore();
  co_return true;
}

boost::asio::awaitable<void> ControlService::start() {
  async::MutexGuard guard = co_await lifecycle_.lock();
  std::optional<std::string> user = parts_.current_user_id();
  if (!user) co_return;
  if (running_) {
    if (running_->healthy()) co_return;
    std::unique_ptr<Running> stale = std::move(running_);
    stale->abort_tasks();
    co_await stale->handle.shutdown();
    kLog.info("control.stale_replaced");
  }
  const bool claimed = co_await claim_and_restore(*user);
  if (!claimed) co_return;

  control_channel::ClientConfig config = parts_.client_config;
  config.jitter_seed = jitter_seed();
  auto inbound = async::broadcast<control_channel::ServerMessage>(64);
  async::BroadcastReceiver<control_channel::ServerMessage> dispatched = inbound.subscribe();
  auto cache = cache_;
  auto summaries = std::make_shared<RegistrySummaryProvider>(
      registry_, [cache] { return cache->versions(); }, config.agent_version, parts_.roblox_live);
  auto client = std::make_unique<control_channel::ControlClient>(control_channel::ClientParts{
      config, parts_.clock, parts_.connector, parts_.api, parts_.tokens, summaries, registry_, std::move(inbound)});
  control_channel::ClientHandle handle = client->handle();
  async::WatchReceiver<ConnectionStatus> client_status = handle.status();
  async::TaskHandle client_task = parts_.runtime->spawn(client->run(), "control-client");
  outbox_->set_client(handle);

  auto ports = std::make_shared<RegistryPorts>(registry_, cache_, sync_, skew_mutex_, skew_, parts_.database);
  async::TaskHandle dispatcher = parts_.runtime->spawn(
      control_channel::run_dispatcher(control_channel::DispatcherParts{std::move(dispatched),
                                                                       registry_->subscribe_games(), parts_.bus, ports,
                                                                       parts_.release_sinks, parts_.clock}),
      "control-dispatcher");
  async::TaskHandle status_task = parts_.runtime->spawn(
      run_status_task(std::move(client_status), registry_, outbox_, publisher_), "control-status");
  kLog.info("control.started");
  running_ = std::make_unique<Running>(
      Running{std::move(client), std::move(handle), std::move(client_task), std::move(dispatcher), std::move(status_task)});
}

boost::asio::awaitable<void> ControlService::stop() {
  async::MutexGuard guard = co_await lifecycle_.lock();
  if (!running_) co_return;
  std::unique_ptr<Running> running = std::move(running_);
  outbox_->set_client(std::nullopt);
  co_await running->handle.shutdown();
  running->abort_tasks();
  co_await running->status_task.join();
  publish(std::nullopt);
  kLog.info("control.stopped");
}

}  // namespace qv::app::control
