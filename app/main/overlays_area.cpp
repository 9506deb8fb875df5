// main/overlays_area.cpp - building the overlay service and spawning its tasks.
#include "main/overlays_area.hpp"

#include <memory>
#include <string_view>
#include <utility>

#include "main/overlays_links.hpp"
#include "overlays/pkg.hpp"
#include "overlays/pkg_http.hpp"
#include "overlays/service.hpp"
#include "platform/http/api_client.hpp"
#include "qv/local_api/overlay_source.hpp"
#include "qv/local_api/source_def.hpp"
#include "qv/local_api/state.hpp"

namespace qv::app::main {

// Builds the overlay service, joins it to the neighbours that are registered, and spawns its
// tasks. The local API state and the agent state are looked up once, here, so the steps that
// register them must run earlier. Without the first, the service gets a null link and no events
// task. Without the second, every flag reads as off and no state listener is added.
std::expected<void, std::string> ServiceOverlays::start(StartupScope& scope) {
  async::Runtime& runtime = scope.runtime;
  const std::shared_ptr<shell::AppState> state = scope.state;
  std::shared_ptr<overlays::PackageHttp> http = overlays::make_package_http(
      runtime, {.user_agent = std::string(platform::http::kUserAgentPrefix) + state->agent_version});
  const std::shared_ptr<qv::local_api::LocalApiState> api_state = scope.managed.get<qv::local_api::LocalApiState>();
  // The wrapper's constructor subscribes through the state at once, so it can only be made when
  // there is one.
  const std::shared_ptr<LocalApiOverlays> link = api_state ? std::make_shared<LocalApiOverlays>(api_state) : nullptr;
  const std::shared_ptr<server_state::StateService> agent_state = scope.managed.get<server_state::StateService>();

  auto service = std::make_shared<overlays::OverlayService>(overlays::OverlayServiceParts{
      .flags = std::make_shared<StateFlags>(agent_state),
      .settings = std::make_shared<StoredSettings>(state->settings_repository),
      .http = std::move(http),
      .local_api = link,
      .check_sources = [](const overlays::SourceMap& sources) { return qv::local_api::validate_sources(sources); },
      .cdn_base = cdn_base_,
      .spawn = [&runtime](boost::asio::awaitable<void> task, std::string_view name) { runtime.spawn(std::move(task), name); },
  });
  if (api_state) {
    // The reconciliation runs whether or not the slot took this service.
    static_cast<void>(qv::local_api::set_overlay_source(*api_state, service));
    // The link subscribed when it was built, so a change signalled by this first pass is not lost
    // to the events task spawned next.
    link->sync_overlays();
    runtime.spawn(overlays::overlays_event_task(link, scope.clock, state->events), "overlays.events");
  }
  // The listener holds the service weakly, so the agent-state service does not keep the overlay
  // service alive.
  if (agent_state) agent_state->subscribe_state(std::make_shared<OverlaysListener>(service));
  // Open overlay pages follow a change of the UI language with a new snapshot in that language.
  static_cast<void>(scope.shell.listen("preferences:changed", [service](std::string_view) { service->resync(); }));
  // The task gets its own reference to the service and does not depend on the registration below.
  runtime.spawn(overlays::overlays_start_task(service, scope.clock), "overlays.start");
  if (!scope.managed.manage("OverlayService", service)) {
    return std::unexpected(std::string("ya hay un servicio de overlays registrado"));
  }
  return {};
}

}  // namespace qv::app::main
