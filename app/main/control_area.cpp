// main/control_area.cpp - the control service built over the session and registered.
#include "main/control_area.hpp"

#include <utility>

#include "auth/auth_service.hpp"
#include "capture/gates/account_cut.hpp"
#include "capture/service/capture_service.hpp"
#include "main/capture_area.hpp"
#include "qv/control_channel/ws_transport.hpp"
#include "server_state/services/api_state_fetcher.hpp"
#include "server_state/services/channel_link.hpp"
#include "server_state/services/state_triggers.hpp"

namespace qv::app::main {
namespace {

boost::asio::awaitable<void> start_service(std::shared_ptr<control::ControlService> service) {
  co_await service->start();
}

// Stops the capture service registered by a later step, if any, when the cut asks.
class RegisteredCaptureStopper final : public capture::CaptureStopper {
 public:
  explicit RegisteredCaptureStopper(shell::ManagedState& managed) : managed_(&managed) {}
  boost::asio::awaitable<void> stop_capture() override {
    co_await stop_registered_capture(managed_->get<capture::CaptureService>());
  }

 private:
  shell::ManagedState* managed_;  // the Agent's; outlives the runtime's tasks
};

std::optional<std::string_view> reason_of(const control_channel::ServerMessage& message) {
  const auto* ended = std::get_if<control_channel::SessionEnded>(&message);
  if (ended == nullptr || !ended->reason) return std::nullopt;
  return *ended->reason;
}

boost::asio::awaitable<void> account_cut_task(async::BroadcastReceiver<control_channel::ServerMessage> messages,
                                              std::unique_ptr<capture::CaptureStopper> stopper) {
  co_await capture::run_account_cut(std::move(messages), &reason_of, *stopper);
}

std::optional<std::string> user_of(const auth::SessionState& session) {
  if (const auth::SessionSummary* summary = session.summary()) return summary->user_id;
  return std::nullopt;
}

// Every change of the signed-in user's id, for the state triggers.
boost::asio::awaitable<void> forward_users(async::WatchReceiver<auth::SessionState> sessions,
                                           async::QueueSender<std::optional<std::string>> users) {
  for (;;) {
    std::optional<auth::SessionState> next = co_await sessions.changed();
    if (!next) co_return;
    static_cast<void>(users.try_send(user_of(*next)));
  }
}

void start_agent_state(StartupScope& scope, const auth::AuthService& auth, const ServerChannels& channels) {
  const std::shared_ptr<shell::AppState> state = scope.state;
  auto service = std::make_shared<server_state::StateService>(
      std::make_shared<server_state::ApiStateFetcher>(auth.tokens, state->api), scope.clock, state->events);
  for (const auto& listener : channels.state_listeners) service->subscribe_state(listener);
  scope.managed.manage("StateService", service);
  async::WatchReceiver<auth::SessionState> sessions = auth.tokens.watch_session();
  std::optional<std::string> user = user_of(sessions.get());
  auto [users_tx, users_rx] = async::unbounded<std::optional<std::string>>();
  scope.runtime.spawn(forward_users(std::move(sessions), std::move(users_tx)), "server_state.users");
  scope.runtime.spawn(server_state::run_state_triggers(server_state::StateTriggers{
                          service, &scope.clock, std::move(user), std::move(users_rx), channels.bus.subscribe()}),
                      "server_state.triggers");
}

std::expected<std::string, control_channel::SessionError> token_or_error(
    std::expected<std::string, platform::AuthError> token) {
  if (!token) return std::unexpected(session_error(token.error()));
  return std::move(*token);
}

}  // namespace

void ControlSlot::fill(std::shared_ptr<control::ControlService> service) {
  std::lock_guard lock(mutex_);
  service_ = std::move(service);
}

std::shared_ptr<control::ControlService> ControlSlot::service() const {
  std::lock_guard lock(mutex_);
  return service_;
}

boost::asio::awaitable<void> ControlSlot::start() {
  const std::shared_ptr<control::ControlService> service = this->service();
  if (service) co_await service->start();
}

boost::asio::awaitable<void> ControlSlot::stop() {
  const std::shared_ptr<control::ControlService> service = this->service();
  if (service) co_await service->stop();
}

control_channel::SessionError session_error(const platform::AuthError& error) {
  using platform::AuthError;
  if (std::holds_alternative<AuthError::NotLoggedIn>(error.value) ||
      std::holds_alternative<AuthError::SessionEnded>(error.value)) {
    return control_channel::SessionError::ended();
  }
  if (const auto* validation = std::get_if<AuthError::Validation>(&error.value)) {
    return control_channel::SessionError::unavailable(validation->key);
  }
  if (const auto* api = std::get_if<AuthError::Api>(&error.value)) {
    return control_channel::SessionError::unavailable(api->error.debug());
  }
  return control_channel::SessionError::unavailable("local");
}

boost::asio::awaitable<std::expected<std::string, control_channel::SessionError>> SessionAdapter::access_token() {
  auto token = co_await tokens_.access_token();
  co_return token_or_error(std::move(token));
}

boost::asio::awaitable<std::expected<std::string, control_channel::SessionError>> SessionAdapter::refresh_access_token() {
  auto token = co_await tokens_.refresh_after_expired();
  co_return token_or_error(std::move(token));
}

std::expected<void, std::string> ServerStateArea::start(StartupScope& scope) {
  const std::shared_ptr<ControlSlot> slot = std::dynamic_pointer_cast<ControlSlot>(scope.state->control);
  if (!slot) return std::unexpected(std::string("sin hueco para el canal de control"));
  const std::shared_ptr<auth::AuthService> auth = scope.managed.get<auth::AuthService>();
  if (!auth) return {};  // a run without a session (a command-line export) has no channel
  const std::shared_ptr<shell::AppState> state = scope.state;
  auto channels = scope.managed.get_or_manage<ServerChannels>("ServerChannels", [] {
    return std::make_shared<ServerChannels>();
  });

  control_channel::ClientConfig config;
  config.api_base = state->api.base_url();
  config.agent_version = state->agent_version;
  auto tokens = std::make_shared<SessionAdapter>(auth->tokens);
  auto current_user = [tokens = auth->tokens]() -> std::optional<std::string> { return user_of(tokens.session_state()); };
  auto emit = [events = state->events](std::string_view name, const json::OrderedValue& payload) {
    if (events) events->emit_ordered(name, payload);
  };
  auto service = std::make_shared<control::ControlService>(control::ControlServiceParts{
      &scope.runtime, &scope.clock, state->db, std::move(current_user), tokens,
      std::make_shared<control_channel::ControlApi>(config.api_base, config.agent_version),
      control_channel::make_ws_connector(), config, channels->bus, channels->config_updates, channels->release_sinks,
      channels->roblox_live, std::move(emit)});
  start_agent_state(scope, *auth, *channels);
  scope.managed.manage("ControlService", service);
  scope.runtime.spawn(account_cut_task(channels->bus.subscribe(), std::make_unique<RegisteredCaptureStopper>(scope.managed)),
                      "capture.account_cut");
  scope.runtime.spawn(server_state::link_channel_status(service->watch_status(), state->connectivity),
                      "server_state.channel_link");
  slot->fill(service);
  scope.runtime.spawn(start_service(service), shell::kControlStartTask);
  return {};
}

}  // namespace qv::app::main
