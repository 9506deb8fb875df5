// main/controls_area.cpp - building the editor and controls services and spawning their tasks.
#include "main/controls_area.hpp"

#include <functional>
#include <memory>
#include <string>

#include "auth/auth_service.hpp"
#include "control/services/control_service.hpp"
#include "controls/services/controls_service.hpp"
#include "controls/services/links.hpp"
#include "main/control_area.hpp"
#include "qv/local_api/settings_source.hpp"
#include "qv/local_api/state.hpp"
#include "rules/services/editor_service.hpp"

namespace qv::app::main {

std::expected<void, std::string> ServiceControls::start(StartupScope& scope) {
  const std::shared_ptr<auth::AuthService> auth = scope.managed.get<auth::AuthService>();
  if (!auth) return std::unexpected(std::string("sin servicio de sesión"));
  async::Runtime& runtime = scope.runtime;

  auto editor = std::make_shared<rules::EditorService>(runtime, rules::GamesHttp(auth->api, auth->tokens));
  if (!scope.managed.manage("EditorService", editor)) {
    return std::unexpected(std::string("ya hay un editor de reglas registrado"));
  }

  auto controls = controls::ControlsService::create(controls::ControlsServiceParts{
      .spawn = [&runtime](boost::asio::awaitable<void> task, std::string_view name) { runtime.spawn(std::move(task), name); },
      .clock = scope.clock,
      .repo = controls::ControlsRepo(scope.state->db),
      .http = controls::ControlsHttp(auth->api, auth->tokens),
      .jitter = auth->fraction ? std::function<double()>([fraction = auth->fraction] { return 0.8 + 0.4 * fraction(); })
                               : std::function<double()>(),
  });
  if (!scope.managed.manage("ControlsService", controls)) {
    return std::unexpected(std::string("ya hay un servicio de controles registrado"));
  }

  if (const auto local_api = scope.managed.get<qv::local_api::LocalApiState>()) {
    qv::local_api::set_settings_source(*local_api, controls);
    std::weak_ptr<qv::local_api::LocalApiState> weak = local_api;
    // Named first: GCC 12 destroys a temporary made in a coroutine's argument list twice.
    auto updates = controls->subscribe_updates();
    std::function<void(const text::Uuid&)> publish = [weak](const text::Uuid& game) {
      if (const auto state = weak.lock()) qv::local_api::publish_settings_updated(*state, game);
    };
    runtime.spawn(controls::settings_push_link(std::move(updates), std::move(publish)), "controls.settings_push");
  }
  runtime.spawn([](std::shared_ptr<controls::ControlsService> service) -> boost::asio::awaitable<void> {
    co_await service->load_cache();
  }(controls), "controls.load_cache");
  if (const auto channels = scope.managed.get<ServerChannels>()) {
    runtime.spawn(controls::server_messages_link(channels->bus.subscribe(), controls), "controls.server_messages");
  }
  if (const auto control = scope.managed.get<control::ControlService>()) {
    runtime.spawn(controls::owner_change_link(control->subscribe_owner_changes(), controls), "controls.owner_change");
  }
  return {};
}

}  // namespace qv::app::main
