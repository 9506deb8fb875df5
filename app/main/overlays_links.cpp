// main/overlays_links.cpp - the overlay service's ports over the agent's services.
#include "main/overlays_links.hpp"

#include <utility>

#include "overlays/pkg.hpp"
#include "qv/local_api/overlay_commands.hpp"
#include "qv/local_api/overlay_ops.hpp"
#include "qv/local_api/overlay_snapshot.hpp"
#include "qv/local_api/state.hpp"

namespace qv::app::main {
namespace {

// Adapts the agent's services to the ports the overlay service calls: flags from the cached agent
// state, settings from the repository, and snapshots, commands and change notices from the local
// API's state. Most calls pass straight through. Running an action takes several steps, which must
// parse, look up, reconcile and execute in that order.
constexpr std::string_view kNoOverlay = "el overlay no existe";

}  // namespace

bool StateFlags::enabled(std::string_view flag) const {
  // A run without the agent-state service has every flag off, the same answer as before the first
  // cached state.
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

// `changes_` is built from `state_`, which works because `state_` is declared first and the
// parameter has already been moved from. The state must not be null.
LocalApiOverlays::LocalApiOverlays(std::shared_ptr<qv::local_api::LocalApiState> state)
    : state_(std::move(state)), changes_(state_->overlay_ops->subscribe()) {}

std::uint16_t LocalApiOverlays::port() const { return state_->port.load(); }

void LocalApiOverlays::sync_overlays() { qv::local_api::sync_overlays(*state_); }

std::optional<json::Value> LocalApiOverlays::snapshot(std::uint32_t id) {
  return qv::local_api::overlay_snapshot(*state_, id);
}

std::expected<void, std::string> LocalApiOverlays::run_action(std::uint32_t id, const std::vector<json::Value>& commands) {
  // The whole list is read before anything runs.
  auto parsed = qv::local_api::parse_overlay_command(json::Value::array_t(commands.begin(), commands.end()));
  if (!parsed) return std::unexpected("orden inválida: " + parsed.error());
  // The source is empty until the overlays step sets it. That case gets the same answer as an
  // unknown id.
  const std::shared_ptr<qv::local_api::OverlaySource> source = state_->overlay_source.get();
  const std::optional<qv::local_api::OverlayView> view = source ? source->get(id) : std::nullopt;
  if (!view) return std::unexpected(std::string(kNoOverlay));
  qv::local_api::OverlayOps& ops = *state_->overlay_ops;
  // Read once, so the reconciliation and the commands work with the same time.
  const std::int64_t now_ms = state_->ports.clock->now_ms();
  // Brings the overlay's runtime in step with its sources, creating it when missing.
  static_cast<void>(ops.render_sources(id, view->sources, now_ms));
  std::expected<void, std::string> ran = ops.locked([&](qv::local_api::OverlayOpsData& data) -> std::expected<void, std::string> {
    // Looked up again under the lock, since the overlay may have gone after `render_sources`
    // returned, or may never have been created.
    const auto runtime = data.overlays.find(id);
    if (runtime == data.overlays.end()) return std::unexpected(std::string(kNoOverlay));
    return qv::local_api::run_overlay_commands(runtime->second, *parsed, now_ms);
  });
  // Sent once `locked` has returned, and also when the commands failed, so waiters look again in
  // either case.
  ops.signal();
  return ran;
}

boost::asio::awaitable<bool> LocalApiOverlays::next_change() {
  auto pending = changes_.changed();
  const std::optional<std::uint64_t> next = co_await std::move(pending);
  // No value means the channel has closed, which tells the caller to stop waiting.
  co_return next.has_value();
}

void LocalApiOverlays::mark_seen() { static_cast<void>(changes_.get()); }

void OverlaysListener::on_state(const server_state::AgentState&, std::int64_t) {
  // The strong reference lasts for the call. Once the service is gone, new states are dropped.
  if (const auto service = service_.lock()) overlays::on_server_state_changed(service);
}

}  // namespace qv::app::main
