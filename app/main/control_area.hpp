// main/control_area.hpp - the control channel in the agent: the "server_state" start-up step.
//
// The application state is built before the control service can be (the service needs its
// database), so the state gets a `ControlSlot` as its control port: the session hooks' start and
// stop go through it, and do nothing until the step fills it. The step builds the
// `ControlService` over the auth service's session (the access token through `SessionAdapter`, the
// signed-in user's id), the server-message bus (64) and the configuration-update channel (64),
// registers them in the managed state with the agent state's `StateService` and its triggers
// (over the session watch and the bus), spawns the account cut (a "session.ended" with the reason
// "account_deleted" stops a running capture), fills the slot and spawns one start, so a session
// restored before the step gets its channel too.
//
// Lives on: the shell's main thread (start-up); the service and its tasks on the runtime.
// Errors: `start` answers a text when the state's control port is not a `ControlSlot`.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "auth/token_manager.hpp"
#include "control/services/control_service.hpp"
#include "main/later_areas.hpp"
#include "qv/control_channel/ports.hpp"
#include "server_state/services/state_service.hpp"
#include "shell/app_state.hpp"

namespace qv::app::main {

// The control service once the step has built it; until then start and stop do nothing.
class ControlSlot final : public shell::ControlPort {
 public:
  void fill(std::shared_ptr<control::ControlService> service);
  boost::asio::awaitable<void> start() override;
  boost::asio::awaitable<void> stop() override;

 private:
  [[nodiscard]] std::shared_ptr<control::ControlService> service() const;

  mutable std::mutex mutex_;  // guards service_ for the copy of the reference
  std::shared_ptr<control::ControlService> service_;
};

// The user's access token for the control client.
class SessionAdapter final : public control_channel::TokenSource {
 public:
  explicit SessionAdapter(auth::TokenManager tokens) : tokens_(std::move(tokens)) {}
  boost::asio::awaitable<std::expected<std::string, control_channel::SessionError>> access_token() override;
  boost::asio::awaitable<std::expected<std::string, control_channel::SessionError>> refresh_access_token() override;

 private:
  auth::TokenManager tokens_;
};

// A token manager failure as the client sees it: no session, or none right now.
[[nodiscard]] control_channel::SessionError session_error(const platform::AuthError& error);

// The application-wide channels of the control channel. `state_listeners` are filled by steps
// before "server_state" (on the setup thread) and subscribed to the `StateService` it creates.
struct ServerChannels {
  async::BroadcastSender<control_channel::ServerMessage> bus = async::broadcast<control_channel::ServerMessage>(64);
  async::BroadcastSender<control::ConfigUpdated> config_updates = async::broadcast<control::ConfigUpdated>(64);
  std::shared_ptr<control_channel::ReleaseSinkSlot> release_sinks = std::make_shared<control_channel::ReleaseSinkSlot>();
  std::shared_ptr<control::RobloxLiveSlot> roblox_live = std::make_shared<control::RobloxLiveSlot>();
  std::vector<std::shared_ptr<server_state::StateListener>> state_listeners;
};

class ServerStateArea final : public AreaStart {
 public:
  std::expected<void, std::string> start(StartupScope& scope) override;
};

}  // namespace qv::app::main
