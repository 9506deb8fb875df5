// main/overlays_links.hpp - the overlay service's ports over the agent's services.
//
// `StateFlags`: the flags of the agent state the server-state service caches (none cached: every
// flag off). `StoredSettings`: the settings repository. `LocalApiOverlays`: the local API state's
// listening port, and the overlay watch channel the reconciliation signals. `OverlaysListener`:
// the server-state listener that hands every new agent state to the overlay service.
//
// Lives on: any task (each adapter is safe to share).
#pragma once

#include <atomic>
#include <memory>
#include <utility>

#include "overlays/ports.hpp"
#include "overlays/service.hpp"
#include "qv/async/watch.hpp"
#include "server_state/services/state_service.hpp"
#include "settings/settings_repository.hpp"

namespace qv::local_api {
class LocalApiState;
}

namespace qv::app::main {

class StateFlags final : public overlays::ServerFlags {
 public:
  explicit StateFlags(std::shared_ptr<server_state::StateService> state) : state_(std::move(state)) {}
  bool enabled(std::string_view flag) const override;

 private:
  std::shared_ptr<server_state::StateService> state_;
};

class StoredSettings final : public overlays::OverlaySettings {
 public:
  explicit StoredSettings(settings::SettingsRepository repository) : repository_(std::move(repository)) {}
  boost::asio::awaitable<std::expected<std::optional<json::Value>, platform::PlatformError>> get(std::string key) override;
  boost::asio::awaitable<std::expected<void, platform::PlatformError>> set(std::string key, json::Value value) override;

 private:
  settings::SettingsRepository repository_;
};

// The local API's overlay runtime as the overlay service reaches it: its reconciliation, the
// snapshots, the actions' commands and its watch channel.
class LocalApiOverlays final : public overlays::LocalApiLink {
 public:
  explicit LocalApiOverlays(std::shared_ptr<qv::local_api::LocalApiState> state);
  std::uint16_t port() const override;
  void sync_overlays() override;
  std::optional<json::Value> snapshot(std::uint32_t id) override;
  std::expected<void, std::string> run_action(std::uint32_t id, const std::vector<json::Value>& commands) override;
  boost::asio::awaitable<bool> next_change() override;
  void mark_seen() override;

 private:
  std::shared_ptr<qv::local_api::LocalApiState> state_;
  async::WatchReceiver<std::uint64_t> changes_;
};

class OverlaysListener final : public server_state::StateListener {
 public:
  explicit OverlaysListener(std::weak_ptr<overlays::OverlayService> service) : service_(std::move(service)) {}
  void on_state(const server_state::AgentState& state, std::int64_t now_ms) override;

 private:
  std::weak_ptr<overlays::OverlayService> service_;
};

}  // namespace qv::app::main
