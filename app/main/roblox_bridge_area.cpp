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

inline constexpr std::string_view kViewEvent = "roblox-bridge://view";

// The pump over the capture bus, subscribed first when capture started.
boost::asio::awaitable<void> pump_task(rb::BridgeEnv env, std::optional<tiktok_capture::CaptureBus> bus,
                                       async::BroadcastReceiver<control_channel::ServerMessage> server,
                                       async::Clock* clock) {
  std::optional<tiktok_capture::CaptureBus::Receiver> capture;
  if (bus) capture.emplace(co_await bus->subscribe());
  co_await rb::bridge_pump_task(std::move(env), rb::PumpSources{std::move(capture), std::move(server), clock});
}

}  // namespace

std::expected<void, std::string> ServiceRobloxBridge::start(StartupScope& scope) {
  const std::shared_ptr<auth::AuthService> auth = scope.managed.get<auth::AuthService>();
  if (!auth) return std::unexpected(std::string("sin servicio de sesión"));
  const std::shared_ptr<shell::AppState> state = scope.state;
  auto channels = scope.managed.get_or_manage<ServerChannels>("ServerChannels", [] {
    return std::make_shared<ServerChannels>();
  });
  const std::shared_ptr<control::ControlService> control = scope.managed.get<control::ControlService>();
  std::shared_ptr<control::LiveRegistry> registry = control ? control->registry() : nullptr;

  auto shared = std::make_shared<rb::BridgeShared>();
  rb::BridgeEnv env{shared,
                    [registry]() -> std::optional<std::string> {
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
  if (!scope.managed.manage("BridgeShared", shared) ||
      !scope.managed.manage("BridgeStatusSource", std::shared_ptr<rb::BridgeStatusSource>(shared)) ||
      !scope.managed.manage("ViewService", view) || !scope.managed.manage("VisibilityWatch", visibility)) {
    return std::unexpected(std::string("ya hay un puente Roblox registrado"));
  }
  channels->roblox_live->set(std::make_shared<rb::SharedLivePort>(shared));

  std::optional<tiktok_capture::CaptureBus> bus;
  if (const auto capture = scope.managed.get<capture::CaptureService>()) bus = capture->bus();
  scope.runtime.spawn(rb::bridge_task(env, auth->tokens.watch_session()), "roblox_bridge.bridge");
  scope.runtime.spawn(pump_task(std::move(env), std::move(bus), channels->bus.subscribe(), &scope.clock),
                      "roblox_bridge.pump");
  auto events = state->events;
  scope.runtime.spawn(rb::status_poller(rb::PollerParts{view, visibility, &scope.clock, view_poll_ms_,
                                                        [events](const rb::BridgeView& current) {
                                                          if (events) platform::emit_record(*events, kViewEvent, current);
                                                        }}),
                      "roblox_bridge.poller");
  return {};
}

}  // namespace qv::app::main
