// main/overlays_links.cpp - the overlay service's ports over the agent's services.
#include "main/overlays_links.hpp"

#include <utility>

#include "overlays/pkg.hpp"
#include "qv/local_api/state.hpp"

namespace qv::app::main {
namespace {

constexpr std::string_view kNoOverlay = "el overlay no existe";

}  // namespace

bool StateFlags::enabled(std::string_view flag) const {
  if (!state_) return false;
  const std::optional<server_state::AgentState> cached = state_->state_snapshot();
  return cached && cached->flag(flag);
}

boost::asio::awaitable<std::expected<std::optional<json::Value>, platform::PlatformError>> StoredSettings::get(
    std::string key) {
  // Awaitables are named first: GCC 12 mishandles temporaries in an awaited expression.
  auto pending = repository_.get(std::move(key));
  co_return co_await std::move(pending);
}

boost::asio::awaitable<std::expected<void, platform::PlatformError>> StoredSettings::set(std::string key,
                                                                                         json::Value value) {
  auto pending = repository_.set(std::move(key), std::move(value));
  co_return co_await std::move(pending);
}

LocalApiOverlays::LocalApiOverlays(std::shared_ptr<qv::local_api::LocalApiState> state)
    : LocalApiOverlays(std::move(state), async::watch<std::uint64_t>(0)) {}

LocalApiOverlays::LocalApiOverlays(std::shared_ptr<qv::local_api::LocalApiState> state,
                                   std::pair<async::WatchSender<std::uint64_t>, async::WatchReceiver<std::uint64_t>> watch)
    : state_(std::move(state)), changes_tx_(std::move(watch.first)), changes_rx_(std::move(watch.second)) {}

std::uint16_t LocalApiOverlays::port() const { return state_->port.load(); }

void LocalApiOverlays::sync_overlays() { changes_tx_.send(++changes_); }

std::optional<json::Value> LocalApiOverlays::snapshot(std::uint32_t) { return std::nullopt; }

std::expected<void, std::string> LocalApiOverlays::run_action(std::uint32_t, const std::vector<json::Value>&) {
  return std::unexpected(std::string(kNoOverlay));
}

boost::asio::awaitable<bool> LocalApiOverlays::next_change() {
  auto pending = changes_rx_.changed();
  const std::optional<std::uint64_t> next = co_await std::move(pending);
  co_return next.has_value();
}

void LocalApiOverlays::mark_seen() { static_cast<void>(changes_rx_.get()); }

void OverlaysListener::on_state(const server_state::AgentState&, std::int64_t) {
  if (const auto service = service_.lock()) overlays::on_server_state_changed(service);
}

}  // namespace qv::app::main
