// roblox_bridge/services/pump.cpp - the pump's loop, the event path and the server messages.
#include "roblox_bridge/services/pump.hpp"

#include <random>
#include <utility>
#include <variant>
#include <vector>

#include "qv/async/select.hpp"
#include "qv/log/log.hpp"

namespace qv::app::roblox_bridge {
namespace {

constexpr log::Target kLog{"roblox_bridge"};

using control_channel::ServerMessage;
using tiktok_capture::SharedCaptureEvent;
using ServerItem = async::BroadcastItem<ServerMessage>;

std::vector<roblox_uplink::SessionPair> pairs_of(const std::vector<control_channel::RobloxSession>& sessions) {
  std::vector<roblox_uplink::SessionPair> pairs;
  pairs.reserve(sessions.size());
  for (const control_channel::RobloxSession& session : sessions) {
    pairs.push_back({session.game_id.to_string(), session.session_id});
  }
  return pairs;
}

boost::asio::awaitable<void> on_live_event(const BridgeEnv& env, const tiktok_decoder::LiveEvent& event) {
  co_await sync_live(env);
  const std::shared_ptr<roblox_uplink::Uplink> uplink = env.shared->uplink();
  if (!uplink) co_return;
  const std::optional<std::string> live = env.current_live();
  if (!live) co_return;
  json::Value object;
  try {
    to_json(object, event);
  } catch (const std::exception&) {
    co_return;  // an event that cannot be written is dropped
  }
  const auto live_id = object.find("live_id");
  if (live_id == object.end() || !live_id->is_string() || live_id->get_ref<const std::string&>() != *live) co_return;
  co_await uplink->push_event(std::move(object));
}

boost::asio::awaitable<void> on_capture(const BridgeEnv& env, const SharedCaptureEvent& message) {
  if (const auto* event = std::get_if<tiktok_decoder::LiveEvent>(message.get())) {
    co_await on_live_event(env, *event);
    co_return;
  }
  co_await sync_live(env);
}

boost::asio::awaitable<void> on_server_message(const BridgeEnv& env, const ServerMessage& message) {
  std::shared_ptr<roblox_uplink::Uplink> uplink = env.shared->uplink();
  if (!uplink) {
    if (!std::holds_alternative<control_channel::ServerHello>(message)) co_return;
    const FlagRead flag = co_await env.read_flag();
    if (flag != FlagRead::On) co_return;
    co_await apply_bridge_enabled(env, true);
    uplink = env.shared->uplink();
    if (!uplink) co_return;
  }
  co_await sync_live(env);
  if (const auto* hello = std::get_if<control_channel::ServerHello>(&message)) {
    uplink->confirm_live(env.shared->hello_live());
    co_await uplink->apply_sessions(pairs_of(hello->roblox_sessions), true);
  } else if (const auto* ack = std::get_if<control_channel::SummaryAck>(&message)) {
    uplink->confirm_pending();
    co_await uplink->apply_sessions(pairs_of(ack->roblox_sessions), true);
  } else if (const auto* started = std::get_if<control_channel::RobloxSession>(&message)) {
    std::vector<roblox_uplink::SessionPair> pair{{started->game_id.to_string(), started->session_id}};
    co_await uplink->apply_sessions(std::move(pair), false);
  } else if (const auto* ended = std::get_if<control_channel::RobloxSessionEnded>(&message)) {
    co_await uplink->session_ended(ended->game_id.to_string(), ended->session_id);
  }
}

// What one round of the loop took.
struct Taken {
  std::optional<std::optional<SharedCaptureEvent>> capture;  // inner none: the bus closed
  std::optional<ServerItem> server;
  bool tick = false;
};

class PumpLoop {
 public:
  PumpLoop(BridgeEnv env, PumpSources sources)
      : env_(std::move(env)), sources_(std::move(sources)), next_tick_ms_(sources_.clock->mono_ms()) {}

  boost::asio::awaitable<void> run() {
    for (;;) {
      Taken taken = co_await next();
      if (taken.tick) {
        co_await sync_live(env_);
      } else if (taken.capture) {
        if (!*taken.capture) {
          sources_.capture.reset();  // the bus closed: events stop, the rest goes on
          continue;
        }
        co_await on_capture(env_, **taken.capture);
      } else if (taken.server) {
        if (std::holds_alternative<async::Closed>(*taken.server)) co_return;
        if (const auto* lagged = std::get_if<async::Lagged>(&*taken.server)) {
          kLog.warn("roblox_bridge.server_lagged", {{"lost", lagged->missed}});
          continue;
        }
        co_await on_server_message(env_, std::get<ServerMessage>(*taken.server));
      }
    }
  }

 private:
  // The first ready source, trying them from a random one; waits for one when none is ready.
  boost::asio::awaitable<Taken> next() {
    const unsigned start = std::uniform_int_distribution<unsigned>(0, 2)(random_);
    for (unsigned i = 0; i < 3; ++i) {
      if (std::optional<Taken> taken = try_take((start + i) % 3)) co_return std::move(*taken);
    }
    async::Deadline tick{*sources_.clock, next_tick_ms_};
    if (sources_.capture) {
      auto ready = co_await async::select(*sources_.capture, sources_.server, tick);
      co_return taken_from(std::move(ready));
    }
    auto ready = co_await async::select(sources_.server, tick);
    if (ready.index() == 0) co_return Taken{std::nullopt, std::move(std::get<0>(ready)), false};
    co_return ticked();
  }

  std::optional<Taken> try_take(unsigned source) {
    switch (source) {
      case 0:
        if (sources_.capture) {
          if (auto item = select_try(*sources_.capture)) return Taken{std::move(*item), std::nullopt, false};
        }
        return std::nullopt;
      case 1:
        if (auto item = sources_.server.try_recv()) return Taken{std::nullopt, std::move(*item), false};
        return std::nullopt;
      default:
        if (sources_.clock->mono_ms() >= next_tick_ms_) return ticked();
        return std::nullopt;
    }
  }

  template <class Ready>
  Taken taken_from(Ready ready) {
    switch (ready.index()) {
      case 0:
        return Taken{std::move(std::get<0>(ready)), std::nullopt, false};
      case 1:
        return Taken{std::nullopt, std::move(std::get<1>(ready)), false};
      default:
        return ticked();
    }
  }

  Taken ticked() {
    next_tick_ms_ += kPumpTickMs;
    return Taken{std::nullopt, std::nullopt, true};
  }

  BridgeEnv env_;
  PumpSources sources_;
  std::int64_t next_tick_ms_;
  std::minstd_rand random_{std::random_device{}()};
};

}  // namespace

boost::asio::awaitable<void> bridge_pump_task(BridgeEnv env, PumpSources sources) {
  PumpLoop loop(std::move(env), std::move(sources));
  co_await loop.run();
}

}  // namespace qv::app::roblox_bridge
