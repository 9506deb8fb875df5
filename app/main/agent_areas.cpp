// main/agent_areas.cpp - the real agent's areas over the inert stand-ins.
#include "main/agent_areas.hpp"

#include "capture/service/capture_service.hpp"
#include "connectivity/probe_task.hpp"
#include "main/auth_session.hpp"
#include "main/capture_area.hpp"
#include "main/control_area.hpp"
#include "main/controls_area.hpp"
#include "main/kits_area.hpp"
#include "main/live_profiles_area.hpp"
#include "main/local_api_area.hpp"
#include "main/ingest_area.hpp"
#include "main/overlays_area.hpp"
#include "main/ownership_verifier_area.hpp"
#include "main/preferences_area.hpp"
#include "main/roblox_bridge_area.hpp"
#include "main/session_hooks.hpp"
#include "main/updates_area.hpp"
#include "main/voice_area.hpp"

namespace qv::app::main {
namespace {

// The application state's hooks, with the capture service's stop.
std::shared_ptr<auth::SessionHooks> session_hooks(StartupScope& scope) {
  // The capture service is looked up when the stop runs, not when the hooks are built, so one
  // registered later in the start-up is still found. The lambda holds a reference to the managed
  // state, which must therefore outlive the hooks.
  return std::make_shared<AppStateHooks>(scope.state, [&managed = scope.managed] {
    return stop_registered_capture(managed.get<capture::CaptureService>());
  });
}

// The connectivity monitor's probe of the cloud, as a task of the runtime.
class ConnectivityProbe final : public AreaStart {
 public:
  std::expected<void, std::string> start(StartupScope& scope) override {
    // The probe runs beside the start-up. The success returned below says only that the task was
    // handed to the runtime, not that the cloud answered.
    scope.runtime.spawn(
        connectivity::connectivity_task(scope.state->connectivity, connectivity::health_probe(scope.state->api)),
        "connectivity.probe");
    return {};
  }
};

}  // namespace

LaterAreas agent_areas(CaptureSite site, std::string overlay_cdn_base, std::optional<std::string> voice_models_base,
                       KitSource kit_source, UpdatesConfig updates) {
  LaterAreas areas = inert_areas();
  areas.preferences = std::make_shared<ServicePreferences>();
  // The function itself is passed, not its result: the hooks need a StartupScope, and there is
  // none while the areas are being assembled.
  areas.session = std::make_shared<AuthSession>(&session_hooks);
  areas.connectivity_probe = std::make_shared<ConnectivityProbe>();
  areas.updates = std::make_shared<ServiceUpdates>(std::move(updates));
  areas.server_state = std::make_shared<ServerStateArea>();
  // The verifier also has to wait for a scope, so capture gets a factory. It goes through the same
  // ownership_verifier() call as the capture_link_tiktok command, here narrowed to the port that
  // capture uses.
  areas.capture = std::make_shared<ServiceCapture>(std::move(site), [](StartupScope& scope) {
    return std::shared_ptr<capture::OwnershipPort>(ownership_verifier(scope.managed, scope.clock));
  });
  areas.voice = std::make_shared<ServiceVoice>(std::move(voice_models_base));
  areas.roblox_bridge = std::make_shared<ServiceRobloxBridge>();
  // This call copies the address because the overlays area below moves from the same string. With
  // the two lines swapped, the local API would receive a moved-from value.
  areas.local_api = std::make_shared<LocalApiArea>(overlay_cdn_base);
  areas.live_profiles = std::make_shared<ServiceLiveProfiles>();
  areas.controls = std::make_shared<ServiceControls>();
  areas.kits = std::make_shared<ServiceKits>(std::move(kit_source));
  areas.overlays = std::make_shared<ServiceOverlays>(std::move(overlay_cdn_base));
  areas.ingest = std::make_shared<ServiceIngest>();
  return areas;
}

}  // namespace qv::app::main
