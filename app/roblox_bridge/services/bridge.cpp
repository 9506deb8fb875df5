// roblox_bridge/services/bridge.cpp - the bridge task, the switch and the live sync.
#include "roblox_bridge/services/bridge.hpp"

#include <utility>
#include <variant>

#include "qv/log/log.hpp"

namespace qv::app::roblox_bridge {
namespace {

constexpr log::Target kLog{"roblox_bridge"};

}  // namespace

boost::asio::awaitable<void> apply_bridge_enabled(const BridgeEnv& env, bool enabled) {
  if ((env.shared->uplink() != nullptr) == enabled) co_return;
  if (!enabled) {
    const std::shared_ptr<roblox_uplink::Uplink> dropped = env.shared->remove();
    if (dropped) kLog.info("roblox_bridge.disabled");
    co_return;
  }
  std::shared_ptr<roblox_uplink::Uplink> built = co_await env.build_uplink();
  if (!built) co_return;
  // An uplink built by a racing enable is replaced, and released here, outside the lock.
  const std::shared_ptr<roblox_uplink::Uplink> replaced = env.shared->install(std::move(built));
  kLog.info("roblox_bridge.enabled");
  co_await sync_live(env);
}

boost::asio::awaitable<void> sync_live(const BridgeEnv& env) {
  std::optional<LiveChange> change = env.shared->track_live(env.current_live());
  if (!change || !change->uplink) co_return;
  if (change->previous) co_await change->uplink->clear_live(*change->previous);
  if (change->current) co_await change->uplink->set_live(*change->current);
}

boost::asio::awaitable<void> bridge_task(BridgeEnv env, async::WatchReceiver<auth::SessionState> sessions) {
  auth::SessionState state = sessions.get();
  for (;;) {
    if (std::holds_alternative<auth::SessionState::Authenticated>(state.value)) {
      const FlagRead flag = co_await env.read_flag();
      if (flag != FlagRead::Unknown) co_await apply_bridge_enabled(env, flag == FlagRead::On);
    } else {
      co_await apply_bridge_enabled(env, false);
    }
    std::optional<auth::SessionState> next = co_await sessions.changed();
    if (!next) co_return;
    state = std::move(*next);
  }
}

}  // namespace qv::app::roblox_bridge
