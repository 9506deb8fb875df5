// control/services/control_service.hpp - the life of the control channel for the signed-in user.
//
// `start` (after every established session) claims the local mirrors for the user (wiping them
// when another user, or nobody, owned them), restores the clock skew, the live registry with its
// crash recovery and the configuration cache, then starts a `ControlClient` with its dispatcher
// and its status task. The status task turns every status change into "control://status" and
// flushes the reports waiting in the registry whenever the channel connects. `stop` (at logout)
// shuts the client down, ends both tasks and puts the status back to "offline" with a null
// `retry_in_ms`, emitting "control://status" so every reader sees the channel gone. Starts and
// stops are serialised; a start while a healthy channel runs does nothing, a stale one (revoked,
// or a task ended) is replaced ("control.stale_replaced"). A failed owner claim ends the start
// without a channel ("control.owner_claim_failed"); the next login tries again.
//
//   auto service = std::make_shared<ControlService>(std::move(parts));
//   co_await service->start();
//   control_status_payload(service->status());   // {"status":"connected_ws","retry_in_ms":null}
//
// Lives on: any task; the lifecycle lock is held across a start's or stop's awaits, the skew and
// the registry have short locks of their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "control/services/config_sync.hpp"
#include "control/services/live_registry.hpp"
#include "control/services/roblox_live_port.hpp"
#include "qv/async/broadcast.hpp"
#include "qv/async/mutex.hpp"
#include "qv/async/runtime.hpp"
#include "qv/async/watch.hpp"
#include "qv/control_channel/client.hpp"
#include "qv/control_channel/control_api.hpp"
#include "qv/control_channel/dispatcher.hpp"
#include "qv/control_channel/outbox.hpp"
#include "qv/json/value.hpp"

namespace qv::app::control {

inline constexpr std::string_view kControlStatusEvent = "control://status";

// The status mirror's value: none before any client ran and after a stop.
using StatusMirror = std::optional<control_channel::ConnectionStatus>;

// {"status": ..., "retry_in_ms": number when "offline", else null}; no status reads as "offline".
[[nodiscard]] json::OrderedValue control_status_payload(const StatusMirror& status);

// One message each time the owner claim finds another user.
struct OwnerChanged {};

struct ControlServiceParts {
  async::Runtime* runtime = nullptr;
  async::Clock* clock = nullptr;
  db::Database database;
  std::function<std::optional<std::string>()> current_user_id;
  std::shared_ptr<control_channel::TokenSource> tokens;
  std::shared_ptr<control_channel::ControlApi> api;
  std::shared_ptr<control_channel::WsConnector> connector;
  control_channel::ClientConfig client_config;  // `jitter_seed` is drawn at each start
  async::BroadcastSender<control_channel::ServerMessage> bus;
  async::BroadcastSender<ConfigUpdated> config_updates;
  std::shared_ptr<control_channel::ReleaseSinkSlot> release_sinks;
  // Told the live of every hello and summary sent; may be null.
  std::shared_ptr<RobloxLiveSlot> roblox_live;
  // Emits a UI event with its payload.
  std::function<void(std::string_view name, const json::OrderedValue& payload)> emit;
};

class ControlService {
 public:
  explicit ControlService(ControlServiceParts parts);
  ~ControlService();
  ControlService(const ControlService&) = delete;
  ControlService& operator=(const ControlService&) = delete;

  [[nodiscard]] boost::asio::awaitable<void> start();
  [[nodiscard]] boost::asio::awaitable<void> stop();

  [[nodiscard]] StatusMirror status() const;
  [[nodiscard]] async::WatchReceiver<StatusMirror> watch_status() const { return status_rx_; }
  [[nodiscard]] std::int64_t skew_ms() const;
  [[nodiscard]] const std::shared_ptr<LiveRegistry>& registry() const { return registry_; }
  [[nodiscard]] const std::shared_ptr<ConfigCache>& config_cache() const { return cache_; }
  [[nodiscard]] const std::shared_ptr<ConfigSync>& config_sync() const { return sync_; }
  [[nodiscard]] const std::shared_ptr<control_channel::Outbox>& outbox() const { return outbox_; }
  [[nodiscard]] async::BroadcastReceiver<OwnerChanged> subscribe_owner_changes() const {
    return owner_changes_.subscribe();
  }

  struct Running;
  struct Publisher;

 private:
  [[nodiscard]] boost::asio::awaitable<bool> claim_and_restore(const std::string& user_id);
  void publish(StatusMirror status);

  ControlServiceParts parts_;
  std::shared_ptr<control_channel::Outbox> outbox_;
  std::shared_ptr<LiveRegistry> registry_;
  std::shared_ptr<ConfigCache> cache_;
  std::shared_ptr<ConfigSync> sync_;
  async::BroadcastSender<OwnerChanged> owner_changes_;
  async::WatchReceiver<StatusMirror> status_rx_;
  std::shared_ptr<Publisher> publisher_;  // the mirror's sender and the UI event
  std::shared_ptr<std::mutex> skew_mutex_;  // guards *skew_ for the copy in or out
  std::shared_ptr<std::int64_t> skew_;

  async::Mutex lifecycle_;  // serialises start and stop; guards running_
  std::unique_ptr<Running> running_;
};

}  // namespace qv::app::control
