// main/live_profiles_inputs.cpp - the live profiles' inputs over the agent state and the channel.
#include "main/live_profiles_inputs.hpp"

#include <utility>
#include <variant>

#include "main/control_area.hpp"
#include "qv/async/queue.hpp"

namespace qv::app::main {
namespace {

using control_channel::ConnectionStatus;

constexpr std::string_view kLiveActionsFlag = "live_actions";

// Hands the flag of every new document to the waiting input.
class FlagListener final : public server_state::StateListener {
 public:
  explicit FlagListener(async::QueueSender<bool> flags) : flags_(std::move(flags)) {}
  void on_state(const server_state::AgentState& state, std::int64_t) override {
    static_cast<void>(flags_.try_send(state.flag(kLiveActionsFlag)));
  }

 private:
  async::QueueSender<bool> flags_;
};

boost::asio::awaitable<std::optional<bool>> next_flag(std::shared_ptr<async::QueueReceiver<bool>> flags) {
  co_return co_await flags->recv();
}

bool is_connected(const control::StatusMirror& status) {
  return status && (status->kind == ConnectionStatus::Kind::ConnectedWs ||
                    status->kind == ConnectionStatus::Kind::ConnectedLongPoll);
}

struct ConnectWatch {
  async::WatchReceiver<control::StatusMirror> status;
  bool connected = false;
};

boost::asio::awaitable<bool> next_connect(std::shared_ptr<ConnectWatch> watch) {
  for (;;) {
    std::optional<control::StatusMirror> next = co_await watch->status.changed();
    if (!next) co_return false;
    const bool was = std::exchange(watch->connected, is_connected(*next));
    if (watch->connected && !was) co_return true;
  }
}

boost::asio::awaitable<bool> next_profile_change(
    std::shared_ptr<async::BroadcastReceiver<control_channel::ServerMessage>> bus) {
  for (;;) {
    async::BroadcastItem<control_channel::ServerMessage> item = co_await bus->recv();
    if (std::holds_alternative<async::Closed>(item)) co_return false;
    const auto* message = std::get_if<control_channel::ServerMessage>(&item);
    if (message && std::holds_alternative<control_channel::ProfilesChanged>(*message)) co_return true;
  }
}

}  // namespace

std::function<std::optional<bool>()> live_actions_now(std::shared_ptr<server_state::StateService> service) {
  return [service = std::move(service)]() -> std::optional<bool> {
    std::optional<server_state::AgentState> state = service->state_snapshot();
    if (!state) return std::nullopt;
    return state->flag(kLiveActionsFlag);
  };
}

std::function<boost::asio::awaitable<std::optional<bool>>()> live_actions_changes(server_state::StateService& service) {
  auto [tx, rx] = async::unbounded<bool>();
  service.subscribe_state(std::make_shared<FlagListener>(std::move(tx)));
  return [flags = std::make_shared<async::QueueReceiver<bool>>(std::move(rx))] { return next_flag(flags); };
}

std::function<boost::asio::awaitable<bool>()> channel_connects(async::WatchReceiver<control::StatusMirror> status) {
  auto watch = std::make_shared<ConnectWatch>(ConnectWatch{std::move(status)});
  return [watch = std::move(watch)] { return next_connect(watch); };
}

std::function<boost::asio::awaitable<bool>()> profile_changes(
    async::BroadcastReceiver<control_channel::ServerMessage> bus) {
  auto receiver = std::make_shared<async::BroadcastReceiver<control_channel::ServerMessage>>(std::move(bus));
  return [receiver = std::move(receiver)] { return next_profile_change(receiver); };
}

live_profiles::CurrentGameSource current_game_of(std::shared_ptr<control::LiveRegistry> registry) {
  return [registry = std::move(registry)]() -> std::optional<std::string> {
    std::optional<control::ActiveGameSession> session = registry->active_game_session();
    if (!session || !session->game_id) return std::nullopt;
    return session->game_id->to_string();
  };
}

ControlInputs control_inputs(const shell::ManagedState& managed) {
  ControlInputs inputs;
  if (const auto state = managed.get<server_state::StateService>()) {
    inputs.live_actions_flag = live_actions_now(state);
    inputs.next_live_actions_flag = live_actions_changes(*state);
  }
  if (const auto control = managed.get<control::ControlService>()) {
    inputs.next_connect = channel_connects(control->watch_status());
    inputs.current_game = current_game_of(control->registry());
    inputs.current_live = [registry = control->registry()]() -> std::optional<text::Uuid> {
      std::optional<control::LiveRecord> live = registry->current_live();
      if (!live) return std::nullopt;
      return live->live_id;
    };
  }
  if (const auto channels = managed.get<ServerChannels>()) inputs.next_profiles_changed = profile_changes(channels->bus.subscribe());
  return inputs;
}

}  // namespace qv::app::main
