// main/updates_area.cpp - starting the update service over the application state.
#include "main/updates_area.hpp"

#include <unistd.h>

#include <chrono>

#include "auth/auth_service.hpp"
#include "capture/live_activity.hpp"
#include "main/control_area.hpp"
#include "main/update_ports.hpp"
#include "qv/async/block_on.hpp"
#include "qv/updates_core/jitter.hpp"
#include "updates/repositories/flags_http.hpp"
#include "updates/services/exit.hpp"
#include "updates/services/updater.hpp"

namespace qv::app::main {
namespace {

// Without a session service the flag is never readable.
class NoFlags final : public updates::FlagSource {
 public:
  // Answers at once without suspending, so code that asks for the flag needs no special case for a
  // missing session service.
  boost::asio::awaitable<updates_core::AutoUpdateFlag> auto_update() override {
    co_return updates_core::AutoUpdateFlag::Unavailable;
  }
};

}  // namespace

std::expected<std::string, std::string> updater_public_key(const UpdatesConfig& config) {
  if (config.loopback_cloud && config.standin_public_key && !config.standin_public_key->empty()) {
    return *config.standin_public_key;
  }
  return updates::public_key_of(config.plugins);
}

std::expected<void, std::string> ServiceUpdates::start(StartupScope& scope) {
  const std::shared_ptr<capture::LiveActivity> live = scope.managed.get_or_manage<capture::LiveActivity>(
      "LiveActivity", [] { return std::make_shared<capture::LiveActivity>(); });
  // Settled before the service is built, so a missing key ends the step with nothing registered
  // but the live flag above.
  auto key = updater_public_key(config_);
  if (!key) return std::unexpected(key.error());
  // `flags` always holds a source: this one stays unless a session service is already registered.
  // The lookup happens once, so a session service registered after this step is not picked up.
  std::shared_ptr<updates::FlagSource> flags = std::make_shared<NoFlags>();
  if (const std::shared_ptr<auth::AuthService> auth = scope.managed.get<auth::AuthService>()) {
    flags = std::make_shared<updates::CloudFlagSource>(scope.state->api, auth->tokens);
  }
  // This step runs before "server_state", which finds the same channels and their sink slot.
  const std::shared_ptr<ServerChannels> channels =
      scope.managed.get_or_manage<ServerChannels>("ServerChannels", [] { return std::make_shared<ServerChannels>(); });
  // Combines the wall clock with the process id, so the seed is not a constant shared by every
  // run.
  const std::uint64_t seed =
      updates_core::jitter_seed(std::chrono::system_clock::now(), static_cast<std::uint64_t>(::getpid()));
  // `flags` and the key are moved out here and must not be read afterwards. `scope.restart` is
  // dereferenced, so it has to be set before this step runs.
  auto service = updates::updates_init(updates::UpdatesInit{
      scope.runtime, scope.clock, scope.state->db, scope.state->folders.data_dir, scope.state->events,
      std::move(flags), *live, std::make_shared<RegisteredCapturePort>(scope.managed),
      std::make_shared<InstalledAgent>(scope.executable, *scope.restart), scope.state->api, scope.state->agent_version, scope.state->api.base_url(),
      std::move(*key), config_.loopback_cloud, seed, channels->release_sinks});
  if (!service) return std::unexpected(service.error());
  // Registration fails when an update service is already there. The one just built is then not
  // published, and the step reports the error.
  if (!scope.managed.manage("UpdateService", std::move(*service))) {
    return std::unexpected(std::string("ya hay un servicio de actualizaciones registrado"));
  }
  // Set only after registration succeeds, so every early return above leaves `registered()` false.
  registered_ = true;
  return {};
}

// Has an effect only after a successful `start`; with no service registered it adds nothing and
// reports nothing.
void ServiceUpdates::subscribe_policy(StartupScope& scope) {
  std::shared_ptr<updates::UpdateService> service = scope.managed.get<updates::UpdateService>();
  if (!service) return;
  auto channels = scope.managed.get_or_manage<ServerChannels>("ServerChannels", [] {
    return std::make_shared<ServerChannels>();
  });
  // Appends without looking for an earlier listener, so a second call would leave two listeners
  // for the same service.
  channels->state_listeners.push_back(std::make_shared<UpdatePolicyListener>(std::move(service)));
}

bool ServiceUpdates::relaunch_check(StartupScope& scope) {
  const std::shared_ptr<updates::UpdateService> service = scope.managed.get<updates::UpdateService>();
  if (!service) return false;
  // Blocks the calling thread until the coroutine has finished on the runtime, so the answer is
  // ready when start-up goes on.
  return async::block_on(scope.runtime, updates::take_relaunch_minimized(*service));
}

}  // namespace qv::app::main
