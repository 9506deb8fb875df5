// main/agent_areas.cpp - the real agent's areas over the inert stand-ins.
#include "main/agent_areas.hpp"

#include "account/services/app_session_hooks.hpp"
#include "capture/service/capture_service.hpp"
#include "connectivity/probe_task.hpp"
#include "main/auth_session.hpp"
#include "main/capture_area.hpp"
#include "main/ownership_verifier_area.hpp"
#include "main/preferences_area.hpp"
#include "preferences/preferences_service.hpp"

namespace qv::app::main {
namespace {

boost::asio::awaitable<void> nothing() { co_return; }

boost::asio::awaitable<std::expected<void, platform::PlatformError>> nothing_fallible() {
  co_return std::expected<void, platform::PlatformError>{};
}

// The preferences follow the session when their service was built before it; otherwise the
// session hooks leave them alone.
std::shared_ptr<auth::SessionHooks> session_hooks(StartupScope& scope, auth::AuthService::Spawn spawn) {
  account::SessionHookParts::FallibleStep sync = &nothing_fallible;
  account::SessionHookParts::FallibleStep reset = &nothing_fallible;
  if (std::shared_ptr<preferences::PreferencesService> prefs = scope.managed.get<preferences::PreferencesService>()) {
    sync = [prefs] { return prefs->sync_after_login(); };
    reset = [prefs] { return prefs->reset_after_logout(); };
  }
  return std::make_shared<account::AppSessionHooks>(account::SessionHookParts{
      .start_control = &nothing,
      .stop_control = &nothing,
      .sync_preferences = std::move(sync),
      .reset_preferences = std::move(reset),
      .stop_capture = [&managed = scope.managed] {
        return stop_registered_capture(managed.get<capture::CaptureService>());
      },
      .spawn = std::move(spawn),
  });
}

// The connectivity monitor's probe of the cloud, as a task of the runtime.
class ConnectivityProbe final : public AreaStart {
 public:
  std::expected<void, std::string> start(StartupScope& scope) override {
    scope.runtime.spawn(
        connectivity::connectivity_task(scope.state->connectivity, connectivity::health_probe(scope.state->api)),
        "connectivity.probe");
    return {};
  }
};

}  // namespace

LaterAreas agent_areas(CaptureSite site) {
  LaterAreas areas = inert_areas();
  areas.preferences = std::make_shared<ServicePreferences>();
  areas.session = std::make_shared<AuthSession>(&session_hooks);
  areas.connectivity_probe = std::make_shared<ConnectivityProbe>();
  areas.capture = std::make_shared<ServiceCapture>(std::move(site), [](StartupScope& scope) {
    return std::shared_ptr<capture::OwnershipPort>(ownership_verifier(scope.managed, scope.clock));
  });
  return areas;
}

}  // namespace qv::app::main
