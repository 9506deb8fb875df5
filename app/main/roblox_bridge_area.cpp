// main/roblox_bridge_area.cpp - the bridge's state, tasks and live port over the agent's services.
#include "main/roblox_bridge_area.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "auth/auth_service.hpp"
#include "capture/service/capture_service.hpp"
#include "control/services/control_service.hpp"
#include "main/control_area.hpp"
#include "platform/http/api_client.hpp"
#include "roblox_bridge/repositories/mailboxes_client.hpp"
#include "roblox_bridge/services/adapters.hpp"
#include "roblox_bridge/services/pump.hpp"
#include "roblox_bridge/services/view_service.hpp"

namespace qv::app::main {
namespace {

namespace rb = roblox_bridge;

// Wires the bridge together from services that earlier start-up steps put in the managed state.
// The auth service is required; the control service and the capture service are optional, and
// without them the bridge runs with no live or no capture events. The shared bridge state ties the
// parts together: the tasks reach it through the environment, while the view service, the live
// port and the managed state hold it directly. States are registered first, then the live port is
// set, and the tasks are spawned last.
inline constexpr std::string_view kViewEvent = "roblox-bridge://view";

// The pump over the capture bus, subscribed first when capture started.
// Every value is named before it is awaited or passed: GCC 12 can destroy a temporary in a coroutine
// call's arguments twice, which released the capture queue while the bus still fed it.
boost::asio::awaitable<void> pump_task(rb::BridgeEnv env, std::optional<tiktok_capture::CaptureBus> bus,
                                       async::BroadcastReceiver<control_channel::ServerMessage> server,
                                       async::Clock* clock) {
  // Stays empty when there is no bus, and the pump then runs on the server messages and the clock
  // alone.
  std::optional<tiktok_capture::CaptureBus::Receiver> capture;
  if (bus) {
    auto subscribing = bus->subscribe();
    tiktok_capture::CaptureBus::Receiver receiver = co_await std::move(subscribing);
    capture.emplace(std::move(receiver));
  }
  rb::PumpSources sources{std::move(capture), std::move(server), clock};
  auto pumping = rb::bridge_pump_task(std::move(env), std::move(sources));
  co_await std::move(pumping);
}

}  // namespace

std::expected<void, std::string> ServiceRobloxBridge::start(StartupScope& scope) {
  const std::shared_ptr<auth::AuthService> auth = scope.managed.get<auth::AuthService>();
  if (!auth) return std::unexpected(std::string("sin servicio de sesión"));
  const std::shared_ptr<shell::AppState> state = scope.state;
  // Creates the channels when no earlier step has, and otherwise shares the existing ones, so both
  // sides use the same slot and bus.
  auto channels = scope.managed.get_or_manage<ServerChannels>("ServerChannels", [] {
    return std::make_shared<ServerChannels>();
  });
  // Looked up once: the registry is captured below, so a control service registered after this
  // step would not supply the live.
  const std::shared_ptr<control::ControlService> control = scope.managed.get<control::ControlService>();
  std::shared_ptr<control::LiveRegistry> registry = control ? control->registry() : nullptr;

  auto shared = std::make_shared<rb::BridgeShared>();
  rb::BridgeEnv env{shared,
                    [registry]() -> std::optional<std::string> {
                      // No registry and no current live both give an empty answer; the registry is
                      // asked again on each call, so a live that starts later is seen.
                      if (!registry) return std::nullopt;
                      std::optional<control::LiveRecord> live = registry->current_live();
                      if (!live) return std::nullopt;
                      return live->live_id.to_string();
                    },
                    rb::flag_reader(auth->tokens, state->api),
                    rb::uplink_builder(rb::UplinkInputs{
                        state->db, state->api.base_url(),
                        std::string(platform::http::kUserAgentPrefix) + state->agent_version,
                        std::make_shared<rb::SessionTokens>(auth->tokens), &scope.runtime, &scope.clock})};

  auto view = std::make_shared<rb::ViewService>(shared, scope.clock, rb::cloud_mailboxes(auth->tokens, state->api));
  auto visibility = std::make_shared<rb::VisibilityWatch>();
  // The shared state is registered twice, under its own type and under the status interface, and
  // both entries are the same object. The first refused registration ends the step before the live
  // port is set or a task is spawned.
  if (!scope.managed.manage("BridgeShared", shared) ||
      !scope.managed.manage("BridgeStatusSource", std::shared_ptr<rb::BridgeStatusSource>(shared)) ||
      !scope.managed.manage("ViewService", view) || !scope.managed.manage("VisibilityWatch", visibility)) {
    return std::unexpected(std::string("ya hay un puente Roblox registrado"));
  }
  channels->roblox_live->set(std::make_shared<rb::SharedLivePort>(shared));

  std::optional<tiktok_capture::CaptureBus> bus;
  if (const auto capture = scope.managed.get<capture::CaptureService>()) bus = capture->bus();
  // The tasks' arguments are named values, as in pump_task.
  async::WatchReceiver<auth::SessionState> session = auth->tokens.watch_session();
  // The environment is copied here because the pump takes the original by move just below;
  // swapping the two spawns would hand this task a moved-from value.
  scope.runtime.spawn(rb::bridge_task(env, std::move(session)), "roblox_bridge.bridge");
  // Subscribed here and not inside the task, so the subscription exists before the pump first
  // runs.
  async::BroadcastReceiver<control_channel::ServerMessage> server = channels->bus.subscribe();
  scope.runtime.spawn(pump_task(std::move(env), std::move(bus), std::move(server), &scope.clock), "roblox_bridge.pump");
  // The callback keeps its own reference to the event sink, which may be null; views are then
  // polled without being emitted.
  auto events = state->events;
  rb::PollerParts poller{view, visibility, &scope.clock, view_poll_ms_, [events](const rb::BridgeView& current) {
                           if (events) platform::emit_record(*events, kViewEvent, current);
                         }};
  scope.runtime.spawn(rb::status_poller(std::move(poller)), "roblox_bridge.poller");
  return {};
}

}  // namespace qv::app::main
